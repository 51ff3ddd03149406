#include "FormUi.h"
#include "LabError.h"

#include <QTest>
#include <QWidget>

using namespace lab;

class TestFormUi : public QObject
{
    Q_OBJECT
private slots:
    void windowThatCannotBeBuiltGoesToTheFailureHandler();
    void placement_data();
    void placement();
    void fitScale_data();
    void fitScale();
    void readableScaleFloor_data();
    void readableScaleFloor();
};

// A window whose construction fails (a --folder that cannot be entered) is reported like any
// failure in a window: the failure handler gets the text (the critical box on a screen).
void TestFormUi::windowThatCannotBeBuiltGoesToTheFailureHandler()
{
    QStringList seen;
    setFailureHandler([&](QWidget *, const QString &text) { seen.append(text); });
    QByteArray program("formui"), platform("-platform"), offscreen("offscreen");
    char *argv[] = {program.data(), platform.data(), offscreen.data(), nullptr};
    const ToolOptions options;
    const int code = runWindow(3, argv, QStringLiteral("formui"), options, [](const ToolOptions &) {
        throw LabError(ErrorKind::PathNotFound, QStringLiteral("/no/such/folder"));
        return static_cast<QWidget *>(nullptr);
    });
    QCOMPARE(code, 1);
    QCOMPARE(seen, QStringList{QStringLiteral("Path not found: /no/such/folder")});
}

// Where a window frame goes in the available area: a panel across the top (the area starts
// below it), at the left, a frame larger than the area.
void TestFormUi::placement_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QPoint>("centered");
    QTest::addColumn<QPoint>("topCentered");

    QTest::newRow("whole screen") << QRect(0, 0, 1920, 1080) << QSize(682, 742) << QPoint(619, 169)
                                  << QPoint(619, 0);
    QTest::newRow("panel on top") << QRect(0, 40, 1920, 1040) << QSize(682, 742) << QPoint(619, 189)
                                  << QPoint(619, 40);
    QTest::newRow("panel at the left")
        << QRect(48, 0, 1232, 1024) << QSize(300, 200) << QPoint(514, 412) << QPoint(514, 0);
    QTest::newRow("second screen")
        << QRect(1920, 40, 1280, 984) << QSize(300, 200) << QPoint(2410, 432) << QPoint(2410, 40);
    QTest::newRow("taller than the area")
        << QRect(0, 40, 800, 560) << QSize(682, 742) << QPoint(59, 40) << QPoint(59, 40);
    QTest::newRow("wider than the area")
        << QRect(0, 40, 800, 560) << QSize(900, 300) << QPoint(0, 170) << QPoint(0, 40);
}

void TestFormUi::placement()
{
    QFETCH(QRect, area);
    QFETCH(QSize, frame);
    QFETCH(QPoint, centered);
    QFETCH(QPoint, topCentered);
    QCOMPARE(centeredPosition(frame, area), centered);
    QCOMPARE(topCenteredPosition(frame, area), topCentered);
}

// The scale of a client area with its frame in an available area: 1 where it fits, even
// exactly; otherwise the largest that fits either way, held at the floor.
void TestFormUi::fitScale_data()
{
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<qreal>("floor");
    QTest::addColumn<qreal>("scale");

    const QMargins frame(6, 32, 6, 6);
    QTest::newRow("fits") << QSize(678, 708) << frame << QRect(0, 0, 1920, 1080) << 0.75 << 1.0;
    QTest::newRow("fits exactly") << QSize(678, 708) << frame << QRect(0, 0, 690, 746) << 0.75
                                  << 1.0;
    QTest::newRow("one pixel too low")
        << QSize(678, 708) << frame << QRect(0, 0, 690, 745) << 0.75 << 707.0 / 708;
    QTest::newRow("800 x 600") << QSize(678, 708) << frame << QRect(0, 0, 800, 600) << 0.75
                               << 562.0 / 708;
    QTest::newRow("800 x 600, panel of 40")
        << QSize(678, 708) << frame << QRect(0, 40, 800, 560) << 0.75 << 0.75;
    QTest::newRow("too narrow") << QSize(600, 100) << frame << QRect(0, 0, 512, 1000) << 0.5
                                << 500.0 / 600;
    QTest::newRow("150 %, panel of 27") << QSize(678, 708) << QMargins(6, 32, 6, 6)
                                        << QRect(0, 27, 1280, 693) << 0.5 << 655.0 / 708;
}

void TestFormUi::fitScale()
{
    QFETCH(QSize, client);
    QFETCH(QMargins, frame);
    QFETCH(QRect, area);
    QFETCH(qreal, floor);
    QFETCH(qreal, scale);
    QCOMPARE(lab::fitScale(client, frame, area, floor), scale);
}

// 9-point text keeps an em of 9 device pixels at the least.
void TestFormUi::readableScaleFloor_data()
{
    QTest::addColumn<qreal>("dpi");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<qreal>("floor");

    QTest::newRow("96 dpi") << 96.0 << 1.0 << 0.75;
    QTest::newRow("120 dpi") << 120.0 << 1.0 << 0.6;
    QTest::newRow("144 dpi") << 144.0 << 1.0 << 0.5;
    QTest::newRow("96 dpi at 150 %") << 96.0 << 1.5 << 0.5;
    QTest::newRow("96 dpi at 200 %") << 96.0 << 2.0 << 0.375;
    QTest::newRow("60 dpi") << 60.0 << 1.0 << 1.0;
}

void TestFormUi::readableScaleFloor()
{
    QFETCH(qreal, dpi);
    QFETCH(qreal, ratio);
    QFETCH(qreal, floor);
    QCOMPARE(lab::readableScaleFloor(dpi, ratio), floor);
}

QTEST_APPLESS_MAIN(TestFormUi)
#include "tst_formui.moc"
