// Every window of the suite with one Chinese font at a time: each ctest entry (see
// packaging/CMakeLists.txt) points fontconfig at a configuration that knows only one of the
// fonts the package accepts, and every label and button caption of every window must show
// whole in its box with that font's own metrics.

#include "ConsoleWindow.h"
#include "GraderWindow.h"
#include "MailGraderWindow.h"
#include "MailPrepWindow.h"
#include "QuestionPackWindow.h"
#include "RosterPackWindow.h"
#include "TextSealWindow.h"

#include "FormUi.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<QWidget> makeWindow(const QString &tool, const QString &folder)
{
    if (tool == u"check")
        return std::make_unique<lab::check::GraderWindow>(folder);
    if (tool == u"mailmark")
        return std::make_unique<lab::mail::MailGraderWindow>(folder);
    if (tool == u"mailprep")
        return std::make_unique<lab::mail::MailPrepWindow>(folder);
    if (tool == u"rosterpack")
        return std::make_unique<lab::scramble::RosterPackWindow>(folder);
    if (tool == u"questionpack")
        return std::make_unique<lab::scramble::QuestionPackWindow>(folder);
    if (tool == u"textseal")
        return std::make_unique<lab::scramble::TextSealWindow>();
    QFile ini(QDir(folder).filePath(u"server.ini"_s));
    if (!ini.open(QIODevice::WriteOnly) || ini.write("01\r\n") != 4)
        return nullptr;
    ini.close();
    lab::server::ConsoleSettings settings;
    settings.folder = folder;
    settings.loginPort = 0;
    settings.noticePort = 1;
    auto console = std::make_unique<lab::server::ConsoleWindow>(settings);
    console->load();
    return console;
}

// Where `text`, drawn into `rect` with `flags` as a label or button draws it, does not show
// whole: empty when it does. The lines are laid out as the painter lays them out; what must
// fit is their ink, from the font's own metrics: the first line's highest glyph and the last
// line's lowest one.
QString cut(const QFont &font, const QRect &rect, const QString &text, int flags)
{
    const QFontMetrics metrics(font);
    const int vertical = flags & Qt::AlignVertical_Mask;
    const QRect block = metrics.boundingRect(
        QRect(0, 0, rect.width(), 100000), (flags & ~Qt::AlignVertical_Mask) | Qt::AlignTop, text);
    int top = 0;
    if (vertical & Qt::AlignVCenter)
        top = (rect.height() - block.height()) / 2;
    else if (vertical & Qt::AlignBottom)
        top = rect.height() - block.height();
    QRect ink;
    for (const QString &line : text.split(QLatin1Char('\n')))
        ink |= metrics.tightBoundingRect(line);
    const int inkTop = top + metrics.ascent() + ink.top();
    const int inkEnd = top + block.height() - metrics.descent() + ink.top() + ink.height();
    // A glyph's box is rounded out to whole pixels: one row beyond the rect is no cut.
    constexpr int Rounding = 1;
    if (block.width() <= rect.width() && inkTop >= -Rounding && inkEnd <= rect.height() + Rounding)
        return {};
    return u"%1 x %2 (ink rows %3 to %4) in %5 x %6"_s.arg(block.width())
        .arg(block.height())
        .arg(inkTop)
        .arg(inkEnd)
        .arg(rect.width())
        .arg(rect.height());
}

} // namespace

class TestWindowFonts : public QObject
{
    Q_OBJECT
private slots:
    void onlyTheFontUnderTest();
    void textsShowWhole_data();
    void textsShowWhole();
};

// The configuration took: the forms' font is the one this run is for.
void TestWindowFonts::onlyTheFontUnderTest()
{
    const QString expected = qEnvironmentVariable("LAB_EXPECTED_FONT");
    QVERIFY2(!expected.isEmpty(), "run through ctest: LAB_EXPECTED_FONT names the font");
    QCOMPARE(QFontInfo(lab::songFont(15.75)).family(), expected);
    QCOMPARE(QFontInfo(QFont()).family(), expected);
}

void TestWindowFonts::textsShowWhole_data()
{
    QTest::addColumn<QString>("tool");
    for (const char *tool :
         {"server", "check", "mailmark", "mailprep", "rosterpack", "questionpack", "textseal"})
        QTest::newRow(tool) << QString::fromLatin1(tool);
}

void TestWindowFonts::textsShowWhole()
{
    QFETCH(QString, tool);
    QTemporaryDir folder;
    const QString old = QDir::currentPath();
    QDir::setCurrent(folder.path());
    const std::unique_ptr<QWidget> window = makeWindow(tool, folder.path());
    QDir::setCurrent(old);
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    QStringList faults;
    int checked = 0;
    for (const QLabel *label : window->findChildren<QLabel *>()) {
        if (label->text().isEmpty() || !label->isVisibleTo(window.get()))
            continue;
        ++checked;
        const int flags = int(label->alignment()) |
                          (label->wordWrap() ? int(Qt::TextWordWrap) : int(Qt::TextSingleLine));
        const QString fault = cut(label->font(), label->contentsRect(), label->text(), flags);
        if (!fault.isEmpty())
            faults.append(u"%1 \"%2\": %3"_s.arg(label->objectName(), label->text(), fault));
    }
    for (const QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (button->text().isEmpty() || !button->isVisibleTo(window.get()))
            continue;
        ++checked;
        // A caption keeps a little room on each side of its button's frame; the console's
        // narrow buttons wrap theirs character by character.
        const QRect room = button->rect().adjusted(2, 2, -2, -2);
        const bool wraps = dynamic_cast<const lab::server::WrappingButton *>(button);
        const QString fault = cut(
            button->font(), room, button->text(),
            int(Qt::AlignCenter) | (wraps ? int(Qt::TextWrapAnywhere) : int(Qt::TextSingleLine)));
        if (!fault.isEmpty())
            faults.append(u"%1 \"%2\": %3"_s.arg(button->objectName(), button->text(), fault));
    }
    QVERIFY(checked > 0);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_s)));
}

QTEST_MAIN(TestWindowFonts)
#include "tst_windowfonts.moc"
