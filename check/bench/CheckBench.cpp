// Times one grading run of an exam folder with and without the workbook, and the dry run,
// in turns so that all three meet the same page cache; prints the median of each.
//   check_bench EXAM_DIR [RUNS]

#include "Grading.h"
#include "PaperGrade.h"

#include "ToolRunner.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <functional>

namespace {

// Takes the list by value, so sorting leaves the caller's order alone. With an even count the
// upper of the two middle values is returned, not their mean: 1, 2, 3, 4 gives index 2, which is
// 3. An empty list gives 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    using namespace lab;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        printErrorLine(QStringLiteral("usage: check_bench EXAM_DIR [RUNS]"));
        return 2;
    }
    const QString exam = args[1];
    const int runs = args.size() > 2 ? args[2].toInt() : 5;
    // Made once, outside the timed jobs, so building the tables is in none of the figures.
    const check::GradeTables tables = check::makeGradeTables();

    QList<double> plain, withBook, verify;
    int rows = 0;
    int failures = 0;
    // Elapsed time of one job in milliseconds, with the fraction kept: 2,500,000 ns gives 2.5.
    const auto timed = [](const std::function<void()> &job) {
        QElapsedTimer timer;
        timer.start();
        job();
        return double(timer.nsecsElapsed()) / 1e6;
    };
    return runBatchJob(QStringLiteral("check_bench"), [&] {
        // Its time is not taken, so the first timed job doesn't bear the cost of a cold cache
        // alone.
        check::RunGrading(exam, tables); // warm-up
        for (int i = 0; i < runs; ++i) {
            // rows is overwritten by each grading and failures by each dry run, so the report
            // shows the counts of the last round.
            plain.append(timed([&] { rows = check::RunGrading(exam, tables, false); }));
            withBook.append(timed([&] { rows = check::RunGrading(exam, tables, true); }));
            verify.append(
                timed([&] { failures = int(check::VerifyGrading(exam, tables).failures.size()); }));
        }
        const double p = median(plain), w = median(withBook), v = median(verify);
        printLine(QStringLiteral("examinees:                          %1 (%2 would stop grading)")
                      .arg(rows)
                      .arg(failures));
        printLine(QStringLiteral("grading without workbook (median):  %1 ms").arg(p, 0, 'f', 1));
        printLine(QStringLiteral("grading with check.xlsx (median):   %1 ms").arg(w, 0, 'f', 1));
        printLine(QStringLiteral("dry run --verify (median):          %1 ms").arg(v, 0, 'f', 1));
        // A ratio of medians: 50 ms with the workbook against 40 ms without prints 1.25.
        printLine(QStringLiteral("with / without workbook:            %1").arg(w / p, 0, 'f', 2));
        printLine(QStringLiteral("dry run / grading with workbook:    %1").arg(v / w, 0, 'f', 2));
    });
}
