#include "FormUi.h"

#include "FailureAdvice.h"
#include "FileSystem.h"
#include "SheetLock.h"
#include "TextMend.h"
#include "ToolRunner.h"
#include "WholePixelStyle.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace lab {

namespace {

qreal g_formScale = 1.0;

// The size of every form's command buttons.
constexpr qreal ButtonPoints = 9;

// The smallest em, in device pixels, at which the forms' Chinese text still reads.
constexpr qreal MinimumEmPixels = 9.0;

qreal screenDpi()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->logicalDotsPerInchX();
    return 96.0;
}

// A font size of a scaled form, rounded down to whole logical pixels: the toolkit rounds a
// font's pixel size to the nearest, and glyphs rounded up at a small size would push the end
// of a caption that fits at full size out of its box. No font goes below the em that
// readableScaleFloor keeps for 9-point text.
qreal scaledPoints(qreal points)
{
    if (g_formScale >= 1.0)
        return points;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    const qreal pixelsPerPoint = screenDpi() / 72.0;
    const qreal pixels = std::max(std::floor(points * g_formScale * pixelsPerPoint + 1e-6),
                                  std::ceil(MinimumEmPixels / ratio - 1e-6));
    return pixels / pixelsPerPoint;
}

const QScreen *screenOf(const QWidget *window)
{
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

// Sets the scale of the form about to be built from its client area in form units: 1 where the
// window fits the available area of its screen, else the largest that fits down to the floor.
void fitFormToScreen(const QWidget *window, int clientWidth, int clientHeight)
{
    g_formScale = 1.0;
    const QScreen *screen = screenOf(window);
    if (!screen)
        return;
    const qreal dpi = screenDpi();
    g_formScale =
        fitScale(formSize(clientWidth, clientHeight), frameAllowance(dpi),
                 screen->availableGeometry(), readableScaleFloor(dpi, screen->devicePixelRatio()));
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

BoxHandler &boxHandler()
{
    static BoxHandler handler;
    return handler;
}

// What the person chose in a failure's box.
enum class FailureChoice { Close, Mend };

FailureChoice reportFailure(QWidget *parent, const std::exception &error)
{
    if (failureHandler()) {
        failureHandler()(parent, failureText(error));
        return FailureChoice::Close;
    }
    printErrorLine(QCoreApplication::applicationName() + QStringLiteral(": ") + failureText(error));
    const std::unique_ptr<QMessageBox> box = makeFailureBox(parent, error);
    const QAbstractButton *pressed = showToolBox(*box);
    const QAbstractButton *mend = box->findChild<QAbstractButton *>(QStringLiteral("MendButton"));
    return mend && pressed == mend ? FailureChoice::Mend : FailureChoice::Close;
}

// Prints the failure and shows its box (not without a screen: nobody could dismiss it);
// false when a failure handler took it instead.
bool showFailure(QWidget *parent, const std::exception &error)
{
    if (failureHandler()) {
        failureHandler()(parent, failureText(error));
        return false;
    }
    printErrorLine(QCoreApplication::applicationName() + QStringLiteral(": ") + failureText(error));
    const std::unique_ptr<QMessageBox> box = makeFailureBox(parent, error);
    showToolBox(*box);
    return true;
}

struct ToolTitle
{
    const char *tool;
    const char16_t *title;
};

// The names of the menu entries.
constexpr ToolTitle ToolTitles[] = {
    {"check", u"理论阅卷"},
    {"mailmark", u"邮件内容批阅"},
    {"mailprep", u"考生邮件文件夹准备"},
    {"rosterpack", u"考生名单转换"},
    {"questionpack", u"试题转换"},
    {"textseal", u"文本文件加密转换"},
    {"server", u"上机考试监控端"},
};

} // namespace

int twipsToPixels(int twips)
{
    return int(std::lround(twips * screenDpi() * g_formScale / 1440.0));
}

qreal formScale()
{
    return g_formScale;
}

qreal fitScale(QSize client, const QMargins &frame, const QRect &area, qreal floor)
{
    const int width = client.width() + frame.left() + frame.right();
    const int height = client.height() + frame.top() + frame.bottom();
    if (width <= area.width() && height <= area.height())
        return 1.0;
    // The frame keeps its size; only the client area shrinks.
    const qreal across = qreal(area.width() - frame.left() - frame.right()) / client.width();
    const qreal down = qreal(area.height() - frame.top() - frame.bottom()) / client.height();
    return std::clamp(std::min(across, down), floor, 1.0);
}

qreal readableScaleFloor(qreal logicalDpi, qreal devicePixelRatio)
{
    const qreal emPixels = 9.0 * logicalDpi * devicePixelRatio / 72.0;
    return std::min(1.0, MinimumEmPixels / emPixels);
}

QMargins frameAllowance(qreal logicalDpi)
{
    const int border = int(std::lround(logicalDpi / 16));
    return QMargins(border, int(std::lround(logicalDpi / 3)), border, border);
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
    font.setPointSizeF(scaledPoints(points));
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
    useWholePixelStyle();
    fitFormToScreen(window, clientWidth, clientHeight);
    window->setFixedSize(formSize(clientWidth, clientHeight));
}

void makeSizableWindow(QWidget *window, const QString &title, int clientWidth, int clientHeight)
{
    window->setWindowTitle(title);
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    useWholePixelStyle();
    fitFormToScreen(window, clientWidth, clientHeight);
    window->resize(formSize(clientWidth, clientHeight));
}

QPoint centeredPosition(QSize frame, const QRect &area)
{
    return QPoint(area.x() + std::max(0, (area.width() - frame.width()) / 2),
                  area.y() + std::max(0, (area.height() - frame.height()) / 2));
}

QPoint topCenteredPosition(QSize frame, const QRect &area)
{
    return QPoint(area.x() + std::max(0, (area.width() - frame.width()) / 2), area.y());
}

void placeCentered(QWidget *window, const QRect &area)
{
    window->move(centeredPosition(window->frameGeometry().size(), area));
}

void placeTopCentered(QWidget *window, const QRect &area)
{
    window->move(topCenteredPosition(window->frameGeometry().size(), area));
}

void placeCentered(QWidget *window)
{
    if (const QScreen *screen = screenOf(window))
        placeCentered(window, screen->availableGeometry());
}

void placeTopCentered(QWidget *window)
{
    if (const QScreen *screen = screenOf(window))
        placeTopCentered(window, screen->availableGeometry());
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &caption, QRect rect,
                  std::optional<qreal> points)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    if (points)
        label->setFont(songFont(*points));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(rect);
    return label;
}

QPushButton *setUpButton(QPushButton *button, const char *name, QRect rect,
                         std::function<void()> clicked)
{
    button->setObjectName(QLatin1String(name));
    button->setFont(songFont(ButtonPoints));
    button->setGeometry(rect);
    button->setAutoDefault(true);
    QObject::connect(button, &QPushButton::clicked, button, std::move(clicked));
    return button;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption, QRect rect,
                        std::function<void()> clicked)
{
    return setUpButton(new QPushButton(caption, parent), name, rect, std::move(clicked));
}

namespace {

// Watches its window for the first show event, runs the handler then and goes.
class FirstShowWatch : public QObject
{
public:
    FirstShowWatch(QWidget *window, std::function<void()> placed)
        : QObject(window), m_placed(std::move(placed))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            const std::function<void()> placed = std::move(m_placed);
            deleteLater();
            placed();
        }
        return false;
    }

private:
    std::function<void()> m_placed;
};

} // namespace

void onFirstShow(QWidget *window, std::function<void()> placed)
{
    new FirstShowWatch(window, std::move(placed));
}

void centreOnFirstShow(QWidget *window)
{
    onFirstShow(window, [window] { placeCentered(window); });
}

void setFailureHandler(FailureHandler handler)
{
    failureHandler() = std::move(handler);
}

void setBoxHandler(BoxHandler handler)
{
    boxHandler() = std::move(handler);
}

QAbstractButton *showToolBox(QMessageBox &box)
{
    if (boxHandler())
        boxHandler()(box);
    else if (!isHeadless()) // without a screen nobody could dismiss the box
        box.exec();
    else
        return nullptr;
    return box.clickedButton();
}

bool askToReplaceOpenSheets(QWidget *parent, const QStringList &sheets)
{
    const QStringList open = lockedSheets(sheets);
    if (open.isEmpty())
        return true;
    QStringList names;
    for (const QString &sheet : open)
        names.append(shownName(sheet.section(QLatin1Char('/'), -1)));
    const QString text =
        QStringLiteral("%1 正在被电子表格程序打开（旁边有它的锁文件 %2）。\n"
                       "继续会用新的结果替换它；电子表格程序以后再保存时可能又把旧内容写回去。"
                       "最好先在电子表格程序中关闭它，再按“继续”。\n\n仍然继续吗？")
            .arg(names.join(QStringLiteral("、")),
                 shownName(sheetLockFile(open.constFirst()).section(QLatin1Char('/'), -1)));
    const std::unique_ptr<QMessageBox> box = makeToolBox(parent, QMessageBox::Warning, text);
    box->setStandardButtons(QMessageBox::NoButton);
    QPushButton *goOn = box->addButton(QStringLiteral("继续"), QMessageBox::AcceptRole);
    goOn->setObjectName(QStringLiteral("GoOnButton"));
    QPushButton *stop = box->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    stop->setObjectName(QStringLiteral("CancelButton"));
    box->setDefaultButton(stop);
    box->setEscapeButton(stop);
    return showToolBox(*box) == goOn;
}

QString toolTitle(const QString &tool)
{
    for (const ToolTitle &entry : ToolTitles)
        if (tool == QLatin1String(entry.tool))
            return QString::fromUtf16(entry.title);
    return tool;
}

QString toolTitle()
{
    return toolTitle(QCoreApplication::applicationName());
}

bool guarded(QWidget *parent, const std::function<void()> &body)
{
    // A file mended from the box is run again; a mend that fails is a failure of its own.
    for (;;) {
        QString mend;
        try {
            body();
            return true;
        } catch (const std::exception &error) {
            if (reportFailure(parent, error) != FailureChoice::Mend)
                return false;
            mend = failureView(error).mendableFile;
        }
        if (mend.isEmpty())
            return false;
        try {
            convertUtf8ToGbk(mend);
        } catch (const std::exception &error) {
            reportFailure(parent, error);
            return false;
        }
    }
}

void fitTitle(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    // The title bar shows the title in about the window's font, beside the window manager's
    // buttons (about four em) and the borders.
    const QFontMetrics metrics(box.font());
    int width = metrics.horizontalAdvance(box.windowTitle()) + 6 * metrics.height();
    if (const QScreen *screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen())
        width = std::min(width, screen->availableGeometry().width() * 9 / 10);
    // A strut row under everything: the box's layout takes its width as the least it may be.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

std::unique_ptr<QMessageBox> makeToolBox(QWidget *parent, QMessageBox::Icon icon,
                                         const QString &text, QMessageBox::StandardButtons buttons)
{
    auto box = std::make_unique<QMessageBox>(icon, toolTitle(), text, buttons, parent);
    fitTitle(*box);
    return box;
}

std::unique_ptr<QMessageBox> makeFailureBox(QWidget *parent, const std::exception &error)
{
    const FailureView view = failureView(error);
    auto box = makeToolBox(parent, QMessageBox::Critical, view.text());
    box->setDetailedText(view.englishLine);
    box->setDefaultButton(QMessageBox::Ok);
    if (!view.mendableFile.isEmpty()) {
        QPushButton *mend =
            box->addButton(QStringLiteral("转换为 GBK 并重新运行"), QMessageBox::AcceptRole);
        mend->setObjectName(QStringLiteral("MendButton"));
        box->setDefaultButton(mend);
    }
    return box;
}

namespace {

QtMessageHandler g_nextHandler = nullptr;
QString g_noDisplayLine;

void dropRuntimeDirNote(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
        return;
    if (!g_noDisplayLine.isEmpty()) {
        // The toolkit's notes on the way to its abort: the platform could not be opened. The
        // plugin loader's own notes (Qt 6.5 on adds a hint about xcb-cursor0 whenever the xcb
        // platform fails to start) belong to the same attempt.
        const bool platformNote =
            qstrcmp(context.category, "qt.qpa.plugin") == 0 ||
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
        // The application ends by returning, so that its threads are ended and joined before
        // the program's statics go.
        showFailure(nullptr, error);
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
