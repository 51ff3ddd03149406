/*
 * Joins the roster with logins, answer folders, archives, mails and the two score sheets by exam
 * number, and writes the joined table as a workbook. The overload taking paths reads the inputs
 * and turns a LabError into text, so one unreadable source does not stop the table; it then hands
 * them to the overload that does the joining. Which sources have begun is settled before the rows
 * are built, because the missing-item flags depend on it. The cell helpers use the same knowledge
 * to show a dash for what is not known yet.
 */
#include "Reconciliation.h"

#include "MailMark.h"

#include "AnsiText.h"
#include "CheckConstants.h"
#include "ExamineeScan.h"
#include "FileSystem.h"
#include "LabError.h"
#include "Roster.h"
#include "Workbook.h"

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace lab::examday {

namespace {

const QStringList ArchiveSuffixes{u".rar"_s, u".zip"_s, u".7z"_s};

// The cells of check.xls the table keeps: the two subtotals, the typing count and the three
// scores of the saved work, by their column in the sheet.
constexpr int CheckScoreColumns[] = {12, 23, 24, 25, 26, 27};

// The rows of check.xls below its header, cells trimmed.
QList<QStringList> readCheckRows(const QString &path)
{
    QList<QStringList> rows;
    AnsiLineReader reader(path);
    // An empty file has no header to pass over.
    if (!reader.atEnd())
        reader.readLine();
    while (!reader.atEnd()) {
        const QString line = reader.readLine();
        if (line.trimmed().isEmpty())
            continue;
        // The untrimmed line is split and empty cells are kept: trimming the line first would drop
        // leading tabs and shift the columns that CheckScoreColumns counts on.
        QStringList cells = line.split(QLatin1Char('\t'));
        for (QString &cell : cells)
            cell = cell.trimmed();
        rows.append(cells);
    }
    return rows;
}

// A LabError ends the listing and becomes a line in failures; the names gathered before it are
// still returned.
QStringList listNames(const QString &folder, const QString &pattern, QStringList *failures)
{
    QStringList names;
    try {
        for (const QString &name : listEntries(FolderRef(folder), pattern))
            names.append(shownName(name));
    } catch (const LabError &error) {
        failures->append(error.message());
    }
    return names;
}

// Gives count entries whatever the row's length, so a position always means the same score. A row
// of 20 cells yields its cell 12 and then five empty strings for columns 23 to 27.
QStringList pick(const QStringList &cells, const int *columns, qsizetype count)
{
    QStringList picked;
    for (qsizetype i = 0; i < count; ++i)
        picked.append(columns[i] < cells.size() ? cells[columns[i]] : QString());
    return picked;
}

} // namespace

// Counts roster lines, not people: an exam number listed twice counts twice.
int Reconciliation::examinees() const
{
    return int(std::count_if(rows.cbegin(), rows.cend(), [](const ReconcileRow &row) {
        return row.kind == ReconcileRow::Kind::Examinee;
    }));
}

QList<ReconcileRow> Reconciliation::flaggedRows() const
{
    QList<ReconcileRow> flagged;
    for (const ReconcileRow &row : rows) {
        if (row.flagged())
            flagged.append(row);
    }
    return flagged;
}

QString examNumberOfName(const QString &shownName)
{
    return leftCharacters(shownName, check::ExamNumberLength);
}

Reconciliation reconcile(const ReconcileInputs &in)
{
    Reconciliation table;
    table.rosterFound = in.rosterFound;
    // A log that exists but failed to read leaves logins unknown, so nobody is flagged as not
    // logged in. A readable log without registrations does count as known, and then every examinee
    // is flagged.
    table.loginsKnown = in.log.present && in.log.failure.isEmpty();
    // Folders and archives share one state, since either of them counts as having handed in
    // answers.
    table.answersKnown = !in.answerFolders.isEmpty() || !in.archives.isEmpty();
    table.mailsKnown = !in.mails.isEmpty();
    table.gradedKnown = in.checkSheetFound;
    table.mailGradedKnown = in.mailSheetFound;
    if (!in.log.failure.isEmpty())
        table.readFailures.append(in.log.failure);

    Roster roster;
    if (in.rosterFound) {
        roster = parseRoster(in.roster, QString::fromLatin1(RosterFile));
        table.rosterUtf8 = roster.utf8;
    }

    QHash<QString, int> logins;
    for (const LoginEntry &login : in.log.logins)
        ++logins[login.examNumber];
    QHash<QString, QStringList> folders;
    for (const QString &name : in.answerFolders)
        folders[examNumberOfName(name)].append(name);
    QHash<QString, QStringList> archives;
    for (const QString &name : in.archives)
        archives[examNumberOfName(name)].append(name);
    QHash<QString, QStringList> mails;
    for (const QString &name : in.mails)
        mails[examNumberOfName(name)].append(name);
    // Keyed by the first cell; when a number occurs twice in the sheet, the later row replaces the
    // earlier one.
    QHash<QString, QStringList> checkRows;
    for (const QStringList &cells : in.checkRows) {
        if (!cells.isEmpty())
            checkRows.insert(cells.first(), cells);
    }
    // The scores of a mail (carbon copy, subject, content) as the sheet writes them; a mail
    // without a subject line keeps the sheet's "无标题".
    QHash<QString, QStringList> mailRows;
    for (const check::MailScore &mail : in.mailRows)
        mailRows.insert(mail.examNumber,
                        {QString::number(mail.carbonCopy),
                         mail.subject ? QString::number(*mail.subject) : u"无标题"_s,
                         QString::number(mail.content)});

    // Used as a set: the keys are the exam numbers met on the roster so far, and the values are
    // not read.
    QHash<QString, int> seen;
    for (const RosterLine &line : roster.lines) {
        if (line.blank())
            continue;
        ReconcileRow row;
        row.rosterLine = line.lineNumber;
        // The line's number does not enter seen, so this person's folder or mail also turns up as
        // not on the roster, unless another line carries the number.
        if (!line.hasTab) {
            row.kind = ReconcileRow::Kind::NoTab;
            row.name = line.text;
            row.flags.append(NoTabFlag);
            table.rows.append(row);
            continue;
        }
        row.examNumber = trimSpaces(line.examNumber);
        row.name = line.name;
        // A number absent from a hash gives 0 or an empty list, which the flags below rely on.
        row.logins = logins.value(row.examNumber);
        row.answerFolders = folders.value(row.examNumber);
        row.archives = archives.value(row.examNumber);
        row.mails = mails.value(row.examNumber);
        row.graded = checkRows.contains(row.examNumber);
        if (row.graded)
            row.checkScores = pick(checkRows.value(row.examNumber), CheckScoreColumns,
                                   std::size(CheckScoreColumns));
        if (mailRows.contains(row.examNumber))
            row.mailScores = mailRows.value(row.examNumber);
        // Tested before the insert, so the first line with a number stays unflagged and the second
        // and later ones get the flag. The other way round, every line would look repeated.
        if (seen.contains(row.examNumber))
            row.flags.append(TwiceOnRosterFlag);
        seen.insert(row.examNumber, 1);
        if (table.loginsKnown && row.logins == 0)
            row.flags.append(NotLoggedInFlag);
        // An archive not unpacked yet is enough to avoid this flag.
        if (table.answersKnown && row.answerFolders.isEmpty() && row.archives.isEmpty())
            row.flags.append(NoAnswersFlag);
        if (table.mailsKnown && row.mails.isEmpty())
            row.flags.append(NoMailFlag);
        if (row.archives.size() > 1)
            row.flags.append(TwoArchivesFlag);
        if (row.answerFolders.size() > 1)
            row.flags.append(TwoFoldersFlag);
        table.rows.append(row);
    }
    // With no roster seen is empty, and everything found would be reported as not on it.
    if (!in.rosterFound)
        return table;

    // What is not on the roster, once each: answer folders, the archives not unpacked yet (an
    // unpacked one shows as its folder), mails, and logins by exam number.
    const auto stray = [&](const QString &number, const QString &source, const QString &name) {
        ReconcileRow row;
        row.kind = ReconcileRow::Kind::NotOnRoster;
        row.examNumber = number;
        row.source = source + QLatin1Char(' ') + name;
        row.flags.append(NotOnRosterFlag);
        table.rows.append(row);
    };
    const QSet<QString> folderNames(in.answerFolders.cbegin(), in.answerFolders.cend());
    for (const QString &name : in.answerFolders) {
        if (!seen.contains(examNumberOfName(name)))
            stray(examNumberOfName(name), u"答卷文件夹"_s, name);
    }
    for (const QString &name : in.archives) {
        // Only the last suffix goes: "123456.a.rar" is matched against a folder named "123456.a".
        // The match is exact, including case.
        const QString stem = name.left(name.lastIndexOf(QLatin1Char('.')));
        if (!seen.contains(examNumberOfName(name)) && !folderNames.contains(stem))
            stray(examNumberOfName(name), u"压缩包"_s, name);
    }
    for (const QString &name : in.mails) {
        if (!seen.contains(examNumberOfName(name)))
            stray(examNumberOfName(name), u"邮件"_s, name);
    }
    // Repeated logins under one number give a single row, with the name of the first registration.
    // Only logins are compared here, so a number may have a folder row and a login row as well.
    QSet<QString> loginsListed;
    for (const LoginEntry &login : in.log.logins) {
        if (seen.contains(login.examNumber) || loginsListed.contains(login.examNumber))
            continue;
        loginsListed.insert(login.examNumber);
        stray(login.examNumber, u"登录"_s, login.name);
    }
    return table;
}

Reconciliation reconcile(const ExamPaths &paths)
{
    ReconcileInputs in;
    QStringList failures;
    QString rosterFailure;
    const QString rosterPath = findEntry(paths.prepare(), QString::fromLatin1(RosterFile));
    if (fileExists(rosterPath)) {
        try {
            // The found mark is set only after the read succeeds. A roster that cannot be read is
            // handled as absent, and the reason is kept in rosterFailure.
            in.roster = readWholeFile(rosterPath);
            in.rosterFound = true;
        } catch (const LabError &error) {
            rosterFailure = error.message();
        }
    }
    // No try is needed for the read itself: a LabError there comes back in the failure field,
    // which the joining overload copies into readFailures.
    in.log = readServerLog(findEntry(paths.console(), QString::fromLatin1(ServerLogFile)));
    try {
        for (const check::AnswerFolder &folder : check::scanExaminees(paths.grade(), true).folders)
            in.answerFolders.append(folder.shown);
    } catch (const LabError &error) {
        failures.append(error.message());
    }
    for (const QString &name : listNames(paths.archives(), u"*.*"_s, &failures)) {
        for (const QString &suffix : ArchiveSuffixes) {
            if (name.endsWith(suffix, Qt::CaseInsensitive)) {
                in.archives.append(name);
                break;
            }
        }
    }
    in.mails = listNames(paths.mails(), u"*.eml"_s, &failures);
    const QString checkSheet = findEntry(paths.grade(), QString::fromLatin1(check::SheetFile));
    if (fileExists(checkSheet)) {
        try {
            in.checkRows = readCheckRows(checkSheet);
            // Set after the rows are read, so that a sheet that fails to read shows a dash in the
            // graded column instead of "否" for everyone.
            in.checkSheetFound = true;
        } catch (const LabError &error) {
            failures.append(error.message());
        }
    }
    const QString mailSheet = findEntry(paths.grade(), QLatin1StringView(mail::MailSheetFile));
    if (fileExists(mailSheet)) {
        try {
            in.mailRows = check::parseMailSheet(readWholeFile(mailSheet));
            in.mailSheetFound = true;
        } catch (const LabError &error) {
            failures.append(error.message());
        }
    }
    Reconciliation table = reconcile(in);
    table.rosterFailure = rosterFailure;
    // Appended, not assigned, because the table may already hold the log's failure.
    table.readFailures += failures;
    return table;
}

// With known set, 0 logins give the flag's own words, 1 gives "已登录" and 3 give "已登录（3次）".
QString loginCell(const ReconcileRow &row, bool known)
{
    if (!known)
        return u"—"_s;
    if (row.logins == 0)
        return NotLoggedInFlag;
    return row.logins == 1 ? u"已登录"_s : u"已登录（%1次）"_s.arg(row.logins);
}

// Items are shown whether known is set or not; it only decides between "无" and a dash for an empty
// list.
QString listCell(const QStringList &items, bool known)
{
    if (items.isEmpty())
        return known ? u"无"_s : u"—"_s;
    return items.join(u"、"_s);
}

QString writeReconcileWorkbook(const ExamPaths &paths, const Reconciliation &table)
{
    const QString path = joinPath(paths.grade(), ReconcileWorkbookFile);
    Workbook book(path);
    const int sheet = book.addSheet(u"名单核对"_s);
    const QStringList header{
        u"考号"_s,   u"姓名"_s, u"登录"_s,     u"答卷文件夹"_s,  u"压缩包"_s,     u"邮件"_s,
        u"已阅卷"_s, u"缺少"_s, u"判断小计"_s, u"选择小计"_s,    u"正确字数"_s,   u"IE1"_s,
        u"IE2"_s,    u"OE1"_s,  u"邮件cc"_s,   u"邮件subject"_s, u"邮件Content"_s};
    for (int column = 0; column < header.size(); ++column)
        book.text(sheet, 0, column, header[column], Workbook::Style::Header);
    // Row 0 is the header. The lambda holds r by reference and so writes into the row the loop has
    // reached; after the loop r is the last row used.
    int r = 0;
    const auto score = [&](int column, const QString &cell) {
        bool number = false;
        const double value = cell.toDouble(&number);
        // Numeric cells are stored as numbers so the sheet can calculate with them. Words such as
        // "无标题" stay text, and an empty cell is not written.
        if (number)
            book.number(sheet, r, column, value);
        else if (!cell.isEmpty())
            book.text(sheet, r, column, cell);
    };
    for (const ReconcileRow &row : table.rows) {
        ++r;
        // Written as text, since a number would lose leading zeros: "001234" would become 1234.
        book.text(sheet, r, 0, row.examNumber, Workbook::Style::Text);
        book.text(sheet, r, 1, row.name, Workbook::Style::Text);
        // Rows that are no examinee use the answer folder column for their explanation and leave
        // the other stage and score columns blank.
        switch (row.kind) {
        case ReconcileRow::Kind::NoTab:
            book.text(sheet, r, 3, u"名单第%1行没有制表符，不算考生"_s.arg(row.rosterLine));
            break;
        case ReconcileRow::Kind::NotOnRoster:
            book.text(sheet, r, 3, row.source);
            break;
        case ReconcileRow::Kind::Examinee:
            book.text(sheet, r, 2, loginCell(row, table.loginsKnown));
            book.text(sheet, r, 3, listCell(row.answerFolders, table.answersKnown));
            book.text(sheet, r, 4, listCell(row.archives, table.answersKnown));
            book.text(sheet, r, 5, listCell(row.mails, table.mailsKnown));
            book.text(sheet, r, 6, table.gradedKnown ? (row.graded ? u"是"_s : u"否"_s) : u"—"_s);
            // The six check scores fill columns 8 to 13 and the three mail scores 14 to 16. A
            // change to CheckScoreColumns must be matched in the header and in both offsets.
            // Examinees without scores keep these cells blank.
            for (int i = 0; i < row.checkScores.size(); ++i)
                score(8 + i, row.checkScores[i]);
            for (int i = 0; i < row.mailScores.size(); ++i)
                score(14 + i, row.mailScores[i]);
            break;
        }
        book.text(sheet, r, 7, row.flags.join(u"、"_s));
    }
    book.freezeFirstRow(sheet);
    // The filter spans the header through row r and the last of the 17 columns, index 16.
    book.autoFilter(sheet, r, int(header.size()) - 1);
    book.columnWidth(sheet, 0, 0, 10);
    book.columnWidth(sheet, 1, 1, 12);
    book.columnWidth(sheet, 2, 7, 16);
    book.save();
    return path;
}

} // namespace lab::examday
