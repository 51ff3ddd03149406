#pragma once

#include "ToolRunner.h"

#include <QFont>
#include <QMargins>
#include <QMessageBox>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QWidget;

namespace lab {

// Form units are 1/1440 inch; they become pixels at the screen's logical DPI, times the scale
// of the form being built (formScale).
int twipsToPixels(int twips);
QRect formRect(int left, int top, int width, int height);
QSize formSize(int width, int height);
QPoint formPoint(int x, int y);

// The scale the form being built is drawn at: 1 where its window fits the available area of
// its screen, less where makeFixedWindow or makeSizableWindow had to shrink it. Form units and
// songFont sizes are multiplied by it, so geometry and fonts shrink together. Each program
// shows one form, and every form sets its window up before it makes its controls.
qreal formScale();

// The largest factor, at most 1, at which a client area of `client` pixels with `frame` around
// it fits into `area`; never below `floor`.
qreal fitScale(QSize client, const QMargins &frame, const QRect &area, qreal floor);
// The smallest scale that keeps 9-point text readable at the given logical DPI and device
// pixel ratio: its em stays at least 9 device pixels (0.75 at 96 dpi, 0.5 at 150 %).
qreal readableScaleFloor(qreal logicalDpi, qreal devicePixelRatio);
// The room counted for a title bar and borders before the window manager has told them: a
// third of an inch above, a sixteenth around.
QMargins frameAllowance(qreal logicalDpi);

// "宋体" at `points` (times formScale, rounded down to whole pixels), falling back to an
// installed CJK face where that font is missing.
QFont songFont(qreal points);

// A fixed single-border main window with the given client area in form units, no minimise or
// maximise button; `controlBox` false also drops the close button and the system menu.
void makeFixedWindow(QWidget *window, const QString &title, int clientWidth, int clientHeight,
                     bool controlBox = true);
// A sizable main window with minimise and maximise buttons and the given client area in form
// units.
void makeSizableWindow(QWidget *window, const QString &title, int clientWidth, int clientHeight);

// Where a window frame of `frame` size goes in `area`, the available part of a screen (without
// panels and docks): centred, or at the top and centred across. A frame larger than the area
// keeps its top left corner inside it, so the title bar stays reachable.
QPoint centeredPosition(QSize frame, const QRect &area);
QPoint topCenteredPosition(QSize frame, const QRect &area);
// Moves the window's frame there; without `area`, the available area of the window's screen.
void placeCentered(QWidget *window, const QRect &area);
void placeTopCentered(QWidget *window, const QRect &area);
void placeCentered(QWidget *window);
void placeTopCentered(QWidget *window);

// A label named `name`, the form's control name, showing `caption` at `rect` from its top left
// corner; in `points` of songFont where given, else in the window's font.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &caption, QRect rect,
                  std::optional<qreal> points = std::nullopt);
// A command button set up as every form's: named `name`, at `rect`, in the 9-point songFont
// of the forms' buttons, `clicked` run at each press; Return and Enter press the button that
// has the focus, as Space does. The first form takes a button of a class of the window's own.
QPushButton *setUpButton(QPushButton *button, const char *name, QRect rect,
                         std::function<void()> clicked);
QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption, QRect rect,
                        std::function<void()> clicked);
// Runs `placed` once, when the window is first shown: its frame, title bar included, is
// known only then. Hiding and showing the window again leaves it where it is.
void onFirstShow(QWidget *window, std::function<void()> placed);
// Centres the window in its screen's available area when it is first shown.
void centreOnFirstShow(QWidget *window);

// The tool's name as its window, its boxes and its menu entry show it (理论阅卷 for check);
// the program's own name for a tool without one.
QString toolTitle(const QString &tool);
// toolTitle of the running program.
QString toolTitle();

// Runs an event handler's body and returns whether it ended normally. A failure it throws goes
// to stderr as "<tool>: <failure>" and is shown in a critical message box (not on a headless
// platform, where nobody could close it); the window then stays as it is, ready for another
// press once the cause is mended. Where the box offers to mend the file (a roster or question
// file saved as UTF-8) and the person takes it, the file is converted and the body runs again.
// Tests may install a failure handler, which gets the stderr text instead of the box, or a
// box handler (setBoxHandler); an empty handler brings the usual handling back.
bool guarded(QWidget *parent, const std::function<void()> &body);
using FailureHandler = std::function<void(QWidget *parent, const QString &text)>;
void setFailureHandler(FailureHandler handler);
// Shows a box of a tool's window modally and returns the button pressed (none: nullptr). A
// box handler, where installed (for tests), gets the box instead of its exec() and may press
// one of its buttons; on a headless platform without one the box is not shown.
QAbstractButton *showToolBox(QMessageBox &box);
using BoxHandler = std::function<void(QMessageBox &box)>;
void setBoxHandler(BoxHandler handler);
// Before a run replaces sheets that a spreadsheet program has open (sheetLockFile): asks
// whether to go on (its sheets named, and why closing them first is better). True when none is
// open or the person goes on.
bool askToReplaceOpenSheets(QWidget *parent, const QStringList &sheets);
// The critical box of a failure in a window: titled with the tool's name (toolTitle), the
// failure in the installed translation with what to do about it (failureView), the tool's
// English line in its details, an OK button and, where the file can be mended, the button
// "转换为 GBK 并重新运行" (its object name "MendButton").
std::unique_ptr<QMessageBox> makeFailureBox(QWidget *parent, const std::exception &error);
// A message box of a tool's window (its title the tool's name), wide enough that its title
// shows whole.
std::unique_ptr<QMessageBox> makeToolBox(QWidget *parent, QMessageBox::Icon icon,
                                         const QString &text,
                                         QMessageBox::StandardButtons buttons = QMessageBox::Ok);
// Widens `box` so that its title shows whole in the title bar (a box is as wide as its text,
// and a short text would cut the title to a letter or two); never past its screen.
void fitTitle(QMessageBox &box);

// Keeps the window toolkit's note about a missing XDG_RUNTIME_DIR (it picks a folder of its
// own and goes on) off stderr, where a script expects only the tool's own lines; every other
// message goes on as before. Call before the application object is made.
void quietStartupNotes();
// A display that is named but cannot be reached (a stale DISPLAY over ssh) ends the start
// with the one line "<tool>: <noDisplay>" and exit code 1, instead of the toolkit's abort.
void endQuietlyWithoutDisplay(const QString &tool, const QString &noDisplay);

// The body of a tool's window module (runToolMain): makes the application, installs the
// Chinese translations, lets `makeWindow` build the window from the options the program
// parsed and shows it until it is closed.
int runWindow(int argc, char **argv, const QString &tool, const ToolOptions &options,
              const std::function<QWidget *(const ToolOptions &)> &makeWindow);

} // namespace lab
