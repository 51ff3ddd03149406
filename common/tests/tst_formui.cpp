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

QTEST_APPLESS_MAIN(TestFormUi)
#include "tst_formui.moc"
