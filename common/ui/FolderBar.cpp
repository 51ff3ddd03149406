/*
 * Picks the folder a tool's window works in and keeps the strip that shows it current. The button
 * runs choose, which hands a folder picked there to setFolder; that stores the path, redraws the
 * label and, when asked to remember it, saves it in the settings before calling the window's
 * handler. ensureChosen goes the same way when no folder is set. An empty string means no folder
 * throughout.
 */
#include "FolderBar.h"

#include "FileSystem.h"
#include "FormUi.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace lab {

namespace {

const QString FolderCaption = u"文件夹："_s;
const QString ChangeCaption = u"更改…"_s;
const QString NoFolderCaption = u"文件夹：未选择（请按“更改…”）"_s;
const QString ChooserTitle = u"选择工作文件夹"_s;
// In form units: at 96 dpi and scale 1, 750 * 96 / 1440 gives 50 pixels.
constexpr int ButtonWidth = 750;
constexpr qreal BarPoints = 9;

QString settingsKey(const QString &tool)
{
    return u"folders/"_s + tool;
}

} // namespace

QString rememberedFolder(const QString &tool)
{
    // The explicit names give every tool the same store, whatever the application is called;
    // settingsKey keeps their entries apart.
    const QSettings settings(u"examlab"_s, u"windows"_s);
    return settings.value(settingsKey(tool)).toString();
}

void rememberFolder(const QString &tool, const QString &folder)
{
    QSettings settings(u"examlab"_s, u"windows"_s);
    settings.setValue(settingsKey(tool), folder);
}

QString startFolder(const QString &tool, const ToolOptions &options)
{
    if (options.folderGiven)
        return options.folder;
    const QString remembered = rememberedFolder(tool);
    if (!remembered.isEmpty() && entryIsFolder(remembered))
        return remembered;
    const QFileInfo fallback(options.folder);
    // Cleaning both sides lets a home folder given as "." or with a trailing slash still compare
    // equal.
    const bool home =
        QDir::cleanPath(fallback.absoluteFilePath()) == QDir::cleanPath(QDir::homePath());
    if (fallback.isDir() && fallback.isWritable() && !home)
        return options.folder;
    return QString();
}

QString chooseFolder(QWidget *parent, const QString &title, const QString &from)
{
    QFileDialog dialog(parent, title, from);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    const QScreen *screen =
        parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // Room for the window manager's frame around it.
        const QSize room = area.size() - QSize(area.width() / 20, area.height() / 10);
        // The minimum is lowered first, because resize cannot go below it. On an 800 x 600 area
        // the room is 760 x 540.
        dialog.setMinimumSize(dialog.minimumSize().boundedTo(room));
        dialog.resize(dialog.sizeHint().boundedTo(room));
        dialog.move(area.x() + (area.width() - dialog.width()) / 2,
                    area.y() + (area.height() - dialog.height()) / 2);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

FolderBar::FolderBar(QWidget *window, QString tool, QString folder, QRect rect)
    : m_window(window), m_tool(std::move(tool)), m_folder(std::move(folder))
{
    // The window owns both widgets; the empty text and rectangle are filled in by setGeometry
    // below.
    label = makeLabel(window, "FolderLabel", QString(), QRect(), BarPoints);
    // A label's usual alignment: one line, centred from top to bottom.
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    button = new QPushButton(ChangeCaption, window);
    button->setObjectName(u"FolderButton"_s);
    button->setFont(songFont(BarPoints));
    button->setAutoDefault(true);
    button->setToolTip(u"选择本工具读取和写出文件的文件夹"_s);
    // The lambda holds this bar's address, so the bar must stay in place while its button can be
    // pressed.
    QObject::connect(button, &QPushButton::clicked, button, [this] { choose(); });
    setGeometry(formRect(rect.x(), rect.y(), rect.width(), rect.height()));
}

void FolderBar::setGeometry(const QRect &pixels)
{
    const int buttonWidth = std::min(pixels.width() / 3, twipsToPixels(ButtonWidth));
    const int gap = twipsToPixels(60);
    label->setGeometry(pixels.x(), pixels.y(), pixels.width() - buttonWidth - gap, pixels.height());
    // QRect::right() is x + width - 1, hence the + 1: a strip at 10, 300 wide, puts a 50-pixel
    // button at 260.
    button->setGeometry(pixels.right() + 1 - buttonWidth, pixels.y(), buttonWidth, pixels.height());
    // The path is shortened to the label's width, so a new width needs the text made again.
    showFolder();
}

void FolderBar::showFolder()
{
    if (m_folder.isEmpty()) {
        label->setText(NoFolderCaption);
        label->setToolTip(NoFolderCaption);
        return;
    }
    const QString shown = QDir::toNativeSeparators(shownName(m_folder));
    const QFontMetrics metrics(label->font());
    label->setText(FolderCaption +
                   metrics.elidedText(shown, Qt::ElideMiddle,
                                      label->width() - metrics.horizontalAdvance(FolderCaption)));
    label->setToolTip(shown);
}

void FolderBar::setFolder(const QString &folder, bool remember)
{
    // Empty is kept apart because QDir of an empty path means the current folder.
    m_folder = folder.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).absolutePath());
    showFolder();
    if (!remember)
        return;
    rememberFolder(m_tool, m_folder);
    if (m_changed)
        m_changed(m_folder);
}

void FolderBar::choose()
{
    const QString from = m_folder.isEmpty() ? QDir::homePath() : m_folder;
    const QString chosen = m_chooser ? m_chooser(from) : chooseFolder(m_window, ChooserTitle, from);
    // Cancelling keeps the folder already shown.
    if (!chosen.isEmpty())
        setFolder(chosen);
}

bool FolderBar::ensureChosen()
{
    if (m_folder.isEmpty())
        choose();
    return !m_folder.isEmpty();
}

} // namespace lab
