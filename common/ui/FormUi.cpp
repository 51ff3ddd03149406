#include "FormUi.h"

#include "FailureAdvice.h"
#include "ToolRunner.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <cstdlib>

namespace lab {

namespace {

qreal screenDpi()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->logicalDotsPerInchX();
    return 96.0;
}

bool isHeadless()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

FailureHandler &failureHandler()
{
    static FailureHandler handler;
    return handler;
}

void reportFailure(QWidget *parent, const std::exception &error)
{
    if (failureHandler()) {
        failureHandler()(parent, failureText(error));
        return;
    }
    printErrorLine(QCoreApplication::applicationName() + QStringLiteral(": ") + failureText(error));
    // Without a screen nobody could dismiss the box, and the tool would never end.
    if (!isHeadless())
        makeFailureBox(parent, error)->exec();
    std::exit(1);
}

} // namespace

int twipsToPixels(int twips)
{
    return int(std::lround(twips * screenDpi() / 1440.0));
}

QRect formRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width),
                 twipsToPixels(height));
}

QSize formSize(int width, int height)
{
    return QSize(twipsToPixels(width), twipsToPixels(height));
}

QPoint formPoint(int x, int y)
{
    return QPoint(twipsToPixels(x), twipsToPixels(y));
}

QFont songFont(qreal points)
{
    static const bool substituted = [] {
        QFont::insertSubstitutions(
            QStringLiteral("宋体"),
            {QStringLiteral("SimSun"), QStringLiteral("NSimSun"), QStringLiteral("AR PL UMing CN"),
             QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("WenQuanYi Micro Hei"),
             QStringLiteral("Noto Sans CJK SC")});
        return true;
    }();
    Q_UNUSED(substituted);
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(points);
    return font;
}

void makeFixedWindow(QWidget *window, const QString &title, int clientWidth, int clientHeight,
                     bool controlBox)
{
    window->setWindowTitle(title);
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::MSWindowsFixedSizeDialogHint;
    if (controlBox)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    window->setWindowFlags(flags);
    window->setFixedSize(formSize(clientWidth, clientHeight));
}

void makeSizableWindow(QWidget *window, const QString &title, int clientWidth, int clientHeight)
{
    window->setWindowTitle(title);
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    window->resize(formSize(clientWidth, clientHeight));
}

void placeCentered(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize frame = window->frameGeometry().size();
    window->move(area.x() + (area.width() - frame.width()) / 2,
                 area.y() + (area.height() - frame.height()) / 2);
}

void placeTopCentered(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    window->move(area.x() + (area.width() - window->frameGeometry().width()) / 2, area.y());
}

void setFailureHandler(FailureHandler handler)
{
    failureHandler() = std::move(handler);
}

void guarded(QWidget *parent, const std::function<void()> &body)
{
    try {
        body();
    } catch (const std::exception &error) {
        reportFailure(parent, error);
    }
}

std::unique_ptr<QMessageBox> makeFailureBox(QWidget *parent, const std::exception &error)
{
    return std::make_unique<QMessageBox>(QMessageBox::Critical, QCoreApplication::applicationName(),
                                         windowFailureText(error), QMessageBox::Ok, parent);
}

namespace {

QtMessageHandler g_nextHandler = nullptr;
QString g_noDisplayLine;

void dropRuntimeDirNote(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
        return;
    if (!g_noDisplayLine.isEmpty()) {
        // The toolkit's notes on the way to its abort: the platform could not be opened.
        const bool platformNote =
            text.contains(QLatin1String("could not connect to display")) ||
            text.contains(QLatin1String("Could not load the Qt platform plugin")) ||
            text.contains(QLatin1String("Could not find the Qt platform plugin"));
        if (type != QtFatalMsg && platformNote)
            return;
        if (type == QtFatalMsg &&
            text.contains(QLatin1String("no Qt platform plugin could be initialized"))) {
            printErrorLine(g_noDisplayLine);
            std::_Exit(1);
        }
    }
    if (g_nextHandler)
        g_nextHandler(type, context, text);
}

} // namespace

void quietStartupNotes()
{
    if (!g_nextHandler)
        g_nextHandler = qInstallMessageHandler(dropRuntimeDirNote);
}

void endQuietlyWithoutDisplay(const QString &tool, const QString &noDisplay)
{
    quietStartupNotes();
    g_noDisplayLine = noDisplay.isEmpty() ? QString() : tool + QStringLiteral(": ") + noDisplay;
}

int runWindow(int argc, char **argv, const QString &tool, const ToolOptions &options,
              const std::function<QWidget *(const ToolOptions &)> &makeWindow)
{
    endQuietlyWithoutDisplay(tool, options.noDisplay);
    QApplication app(argc, argv);
    endQuietlyWithoutDisplay(tool, QString());
    app.setApplicationName(tool);
    app.setApplicationVersion(suiteVersion());
    installChineseTranslations();
    QWidget *window = nullptr;
    try {
        window = makeWindow(options);
    } catch (const std::exception &error) {
        // Before the window exists, reported as in a window: stderr, the critical box, exit 1.
        reportFailure(nullptr, error);
        return 1;
    }
    if (!window)
        return 1;
    window->show();
    const int code = app.exec();
    delete window;
    return code;
}

} // namespace lab
