// The mail grader's window on the screens labs and staff have: each ctest entry starts this
// test on an offscreen screen of its own size, DPI and scale (see CMakeLists.txt).
#include "MailGraderWindow.h"
#include "TestWidgets.h"

#include "FormUi.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

class TestMailmarkFit : public QObject
{
    Q_OBJECT
private slots:
    void unscaledWhereItFits();
    void notesFrameWhole();
};

// A window that fits, also on 800 x 600, is exactly as its table gives it at 96 dpi, centred
// in the available area.
void TestMailmarkFit::unscaledWhereItFits()
{
    QTemporaryDir dir;
    lab::mail::MailGraderWindow form(dir.path());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(lab::formScale(), 1.0);
    // The form's 412 pixels and the folder line under it.
    QCOMPARE(form.size(), QSize(364, 434));
    QCOMPARE(form.Command1->geometry(), QRect(119, 14, 123, 33));
    QCOMPARE(form.Text1->geometry(), QRect(29, 62, 306, 316));
    QCOMPARE(form.Text1->font().pointSizeF(), 9.0);
    const QRect area = form.screen()->availableGeometry();
    QCOMPARE(form.frameGeometry().center(), area.center());
}

// At a fractional desktop scale, the notes box keeps the four edges of its frame.
void TestMailmarkFit::notesFrameWhole()
{
    QTemporaryDir dir;
    lab::mail::MailGraderWindow form(dir.path());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QPixmap shot = form.grab();
    QCOMPARE(labtest::brokenFrameEdges(shot.toImage(), shot.devicePixelRatio(), &form, form.Text1)
                 .join(u", "),
             QString());
}

QTEST_MAIN(TestMailmarkFit)
#include "tst_mailmarkfit.moc"
