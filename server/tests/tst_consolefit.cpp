// The console window on the screens labs and staff have: each ctest entry starts this test on
// an offscreen screen of its own size, DPI and scale (see CMakeLists.txt) and runs the
// functions that hold there.
#include "ConsoleWindow.h"
#include "FormUi.h"
#include "LineControl.h"
#include "TestWidgets.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

struct Console
{
    Console()
    {
        QFile ini(dir.filePath(u"server.ini"_s));
        ok = ini.open(QIODevice::WriteOnly) && ini.write("01\r\n") == 4;
        ini.close();
        lab::server::ConsoleSettings settings;
        settings.folder = dir.path();
        settings.loginPort = 0;
        settings.noticePort = 1;
        form = std::make_unique<lab::server::ConsoleWindow>(settings);
        form->load();
        form->setCountText(u"10"_s);
        form->show();
        ok = ok && QTest::qWaitForWindowExposed(form.get());
    }

    QTemporaryDir dir;
    bool ok = false;
    std::unique_ptr<lab::server::ConsoleWindow> form;
};

} // namespace

class TestConsoleFit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void insideAvailableArea();
    void unscaledWhereItFits();
    void placedBelowPanel();
    void framesAndLinesWhole();
};

void TestConsoleFit::initTestCase()
{
    lab::setFailureHandler([](QWidget *, const QString &text) { QFAIL(qPrintable(text)); });
}

// The window with its frame lies inside the screen's available area, and every control, the
// login count among them, inside the window, with 9-point text an em of 9 device pixels or more.
void TestConsoleFit::insideAvailableArea()
{
    Console c;
    QVERIFY(c.ok);
    lab::server::ConsoleWindow &form = *c.form;
    const QScreen *screen = form.screen();
    const QRect area = screen->availableGeometry();
    QVERIFY2(area.contains(form.frameGeometry()),
             qPrintable(QStringLiteral("frame %1,%2 %3x%4 outside %5x%6")
                            .arg(form.frameGeometry().x())
                            .arg(form.frameGeometry().y())
                            .arg(form.frameGeometry().width())
                            .arg(form.frameGeometry().height())
                            .arg(area.width())
                            .arg(area.height())));
    QCOMPARE(form.frameGeometry().top(), area.top());
    const auto controls = form.findChildren<QWidget *>();
    QVERIFY(controls.size() >= 17);
    for (const QWidget *control : controls) {
        // Scroll bars the list and the log box do not show.
        if (!control->isVisible())
            continue;
        const QRect inWindow(control->mapTo(&form, QPoint(0, 0)), control->size());
        QVERIFY2(form.rect().contains(inWindow), qPrintable(control->objectName()));
    }
    QVERIFY(form.Label3->isVisible());
    QCOMPARE(form.Label3->text(), u"10"_s);
    // No caption is cut at its end: the ink of each label's text ends inside its box.
    for (const QLabel *label : form.findChildren<QLabel *>()) {
        const int end = label->fontMetrics().tightBoundingRect(label->text()).right();
        QVERIFY2(end < label->width(), qPrintable(QStringLiteral("%1: %2 >= %3")
                                                      .arg(label->objectName())
                                                      .arg(end)
                                                      .arg(label->width())));
    }
    const QFont font = form.List1->font();
    const qreal em =
        font.pointSizeF() * screen->logicalDotsPerInchY() / 72 * screen->devicePixelRatio();
    QVERIFY2(em >= 9 - 1e-9, qPrintable(QString::number(em)));
    QVERIFY(font.pointSizeF() <= 9 * lab::formScale() + 1e-9);
}

// On a screen it fits, the window is exactly as its table gives it at 96 dpi.
void TestConsoleFit::unscaledWhereItFits()
{
    Console c;
    QVERIFY(c.ok);
    lab::server::ConsoleWindow &form = *c.form;
    QCOMPARE(lab::formScale(), 1.0);
    QCOMPARE(form.size(), QSize(678, 708));
    QCOMPARE(form.List1->geometry(), QRect(23, 41, 304, 604));
    QCOMPARE(form.Label3->geometry(), QRect(97, 653, 77, 21));
    QCOMPARE(form.Command3->geometry(), QRect(258, 388, 27, 80));
    QCOMPARE(form.Line1[2]->line(), QLine(669, 53, 669, 633));
    QCOMPARE(form.Label3->font().pointSizeF(), 10.5);
    QCOMPARE(form.List1->font().pointSizeF(), 9.0);
    const QRect area = form.screen()->availableGeometry();
    QCOMPARE(form.frameGeometry().top(), area.top());
    QCOMPARE(form.frameGeometry().left(),
             area.left() + (area.width() - form.frameGeometry().width()) / 2);
}

// A panel across the top of the screen takes the first 40 pixels of its height: the console's
// frame, title bar included, starts below it, centred across; moved away, a reset brings it
// back there.
void TestConsoleFit::placedBelowPanel()
{
    Console c;
    QVERIFY(c.ok);
    lab::server::ConsoleWindow &form = *c.form;
    const QRect area = form.screen()->geometry().adjusted(0, 40, 0, 0);
    lab::placeTopCentered(&form, area);
    QTRY_COMPARE(form.frameGeometry().top(), 40);
    QCOMPARE(form.frameGeometry().left(), (area.width() - form.frameGeometry().width()) / 2);
    // Centred down too where it fits below the panel; else its title bar stays just below it.
    lab::placeCentered(&form, area);
    const int spare = std::max(0, area.height() - form.frameGeometry().height());
    QTRY_COMPARE(form.frameGeometry().top(), 40 + spare / 2);
}

// At a fractional desktop scale, the list's frame keeps its four edges and each separator
// line shows along its whole length, as the window's pixels show them.
void TestConsoleFit::framesAndLinesWhole()
{
    Console c;
    QVERIFY(c.ok);
    lab::server::ConsoleWindow &form = *c.form;
    const QPixmap shot = form.grab();
    const QImage image = shot.toImage();
    const qreal ratio = shot.devicePixelRatio();
    QCOMPARE(labtest::brokenFrameEdges(image, ratio, &form, form.List1).join(u", "), QString());
    for (size_t i = 0; i < form.Line1.size(); ++i) {
        for (const lab::LineControl *line : {form.Line1[i], form.Line2[i]}) {
            const QLine l = line->line();
            const bool white = line == form.Line2[i];
            QVERIFY2(
                labtest::lineShown(image, ratio, true, l.x1(), l.y1() + 1, l.y2() - 1,
                                   [white](int grey) { return white ? grey > 250 : grey < 160; }),
                qPrintable(QStringLiteral("%1 %2").arg(line->objectName()).arg(i)));
        }
    }
}

QTEST_MAIN(TestConsoleFit)
#include "tst_consolefit.moc"
