#pragma once

#include "ToolRunner.h"

#include <QRect>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QWidget;

namespace lab {

// The folder a window starts on: the one --folder names; else the one last chosen in this
// tool's window, while it is still a folder; else `options.folder` (the program's folder, or
// the current one) where it is a folder the user may write in and not the home folder. Else
// none (an empty text): a menu entry starts a tool in the home folder, and an installed
// program's folder is the system's, so the window asks for the folder rather than work there
// unseen.
QString startFolder(const QString &tool, const ToolOptions &options);
// The folder last chosen in the tool's window (QSettings, per tool), or an empty text.
QString rememberedFolder(const QString &tool);
void rememberFolder(const QString &tool, const QString &folder);

// The folder chooser, sized and placed to lie whole in the available area of its screen (the
// toolkit's own dialog is larger than an 800 x 600 screen at 150 %, its buttons off screen).
// Returns the folder chosen, or an empty text.
QString chooseFolder(QWidget *parent, const QString &title, const QString &from);

// The height, in form units, of the strip a window keeps for its folder line.
inline constexpr int FolderStripHeight = 330;

// The folder a tool works on, as its window shows it: "文件夹：<path>", shortened in the
// middle to fit (the whole path in the tooltip), and the button "更改…" beside it, which opens
// the folder chooser. A folder chosen there is shown, remembered for the tool's next start and
// handed to the window (setChangedHandler).
class FolderBar
{
public:
    // `rect` is the strip in form units; the button takes its right end.
    FolderBar(QWidget *window, QString tool, QString folder, QRect rect);

    // The folder shown; empty while none is chosen.
    const QString &folder() const { return m_folder; }
    // Shows `folder` (empty: none chosen); with `remember`, the tool starts on it next time, and
    // the window's handler is told.
    void setFolder(const QString &folder, bool remember = true);
    // Before a run: true when a folder is chosen, else opens the chooser and tells whether one
    // was chosen there.
    bool ensureChosen();
    // Runs when a folder was chosen.
    void setChangedHandler(std::function<void(const QString &)> changed)
    {
        m_changed = std::move(changed);
    }
    // Replaces the folder chooser (for tests): gets the folder shown, returns the one chosen or
    // an empty text for none.
    void setChooser(std::function<QString(const QString &)> chooser)
    {
        m_chooser = std::move(chooser);
    }
    // Moves the strip (a window that grows keeps it at its bottom); in pixels.
    void setGeometry(const QRect &pixels);
    // Opens the chooser, as the button does.
    void choose();

    QLabel *label;
    QPushButton *button;

private:
    void showFolder();

    QWidget *m_window;
    QString m_tool;
    QString m_folder;
    std::function<void(const QString &)> m_changed;
    std::function<QString(const QString &)> m_chooser;
};

} // namespace lab
