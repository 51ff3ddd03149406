/*
 * Shows an exam folder as a list of steps with their states, a reconciliation table and a running
 * record, and starts the work of each step. A pressed step goes through runStep to a worker
 * thread, an unpacking run or a separate program; threaded work and unpacking end in finishJob,
 * which unlocks the buttons and calls refresh. refresh reads the folders, fills the step list and
 * the table and renews the watches, and changes on disk reach it through a short timer. While
 * m_busy is set, refresh and further steps are held back; a dry run may still go on in a
 * background thread.
 */
#include "ExamDayWindow.h"

#include "DayJobs.h"
#include "FailureAdvice.h"
#include "FileSystem.h"
#include "FormUi.h"
#include "Grading.h"
#include "MailWorkbook.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lab::examday {

namespace {

// Holds the last folder that opened as a laid-out exam. The constructor falls back on it when it
// gets no folder, and chooseFolder when none is open.
const QString SettingsKey = u"lastFolder"_s;

// A failure whose window text is made already (the dry run's, which never throws).
struct ShownFailure : std::exception
{
    explicit ShownFailure(QString shown) : text(std::move(shown)) {}
    // Goes into the failure box as it stands, without passing through windowFailureText.
    QString text;
};
const QString GuideResource = u":/examlab/exam-day.zh_CN.md"_s;
// A change in the folders is read once it has settled: a copy of forty archives is one
// refresh, not forty.
constexpr int RefreshDelayMs = 300;
// The detail lines shown under a step at most.
constexpr qsizetype MaxDetailRows = 8;

// The order matches the header labels and the column count of 4 set in buildWindow; a new column
// has to be added in all three places.
enum Column { TitleColumn, StateColumn, TextColumn, ButtonColumn };

// Rows as tall as their wrapped text in the explanation's column: a tree view asks its items'
// sizes without the column's width, which would put every text on one elided line.
class WrappingDelegate : public QStyledItemDelegate
{
public:
    // The view is the delegate's parent as well as its source of widths, so the delegate goes with
    // the view and m_view stays valid as long as it is asked for sizes.
    WrappingDelegate(QTreeView *view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Only the explanation wraps; the other columns keep the standard one-line size.
        if (index.column() != TextColumn)
            return QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem item = option;
        // Fills the copy with the item's text and font, which the style measures below. The option
        // passed in is const and does not carry them yet.
        initStyleOption(&item, index);
        item.features |= QStyleOptionViewItem::WrapText;
        // The style wraps at the rectangle only when it is a valid one.
        item.rect = QRect(0, 0, m_view->columnWidth(TextColumn), 1);
        const QStyle *style = m_view->style();
        return style->sizeFromContents(QStyle::CT_ItemViewItem, &item, QSize(), m_view);
    }

private:
    QTreeView *m_view;
};

// QSettings can be neither copied nor moved. Returning the fresh object works because C++17 builds
// it directly in the caller, so it must stay a single return expression and not become a named
// local.
QSettings daySettings()
{
    return QSettings(u"examlab"_s, u"examlab"_s);
}

QString buttonCaption(StepId id)
{
    switch (id) {
    case StepId::Roster:
        return u"转换名单"_s;
    case StepId::Questions:
        return u"转换试题"_s;
    case StepId::Seal:
        // Only the starting caption: fillSteps swaps it for the one that restores the plain text
        // while the step is Done.
        return u"加密文本"_s;
    case StepId::MailFolders:
        return u"准备邮件文件夹"_s;
    case StepId::Console:
        return u"启动监控"_s;
    case StepId::Answers:
        return u"解压答卷"_s;
    case StepId::DryRun:
        return u"试运行"_s;
    case StepId::Grade:
        return u"阅卷"_s;
    case StepId::MailGrade:
        return u"批阅邮件"_s;
    }
    return {};
}

// The tool of each step and the stage folder it works on; empty for a step whose "own
// window" is the file manager on its folder.
struct StepTool
{
    QString program;
    QString folder;
};

StepTool stepTool(StepId id, const ExamPaths &paths)
{
    switch (id) {
    case StepId::Roster:
        return {u"rosterpack"_s, paths.prepare()};
    case StepId::Questions:
        return {u"questionpack"_s, paths.prepare()};
    case StepId::Seal:
        return {u"textseal"_s, paths.seal()};
    case StepId::MailFolders:
        return {u"mailprep"_s, paths.prepare()};
    case StepId::Console:
        // runStep starts the monitoring program itself, so the second button of this step is left
        // to open its folder.
        return {QString(), paths.console()};
    case StepId::Answers:
        return {QString(), paths.archives()};
    case StepId::DryRun:
    case StepId::Grade:
        return {u"check"_s, paths.grade()};
    case StepId::MailGrade:
        return {u"mailmark"_s, paths.grade()};
    }
    return {};
}

// Ready gives an invalid colour, which fillSteps takes as a sign to go back to the theme's own
// text colour. fillTable borrows the Broken colour for its last column.
QColor stateColor(StepState state)
{
    switch (state) {
    case StepState::Done:
        return QColor(0x1e, 0x7b, 0x34);
    case StepState::Missing:
    case StepState::Stale:
    case StepState::Partial:
        return QColor(0xa8, 0x5d, 0x00);
    case StepState::Broken:
        return QColor(0xc0, 0x1c, 0x28);
    case StepState::Ready:
        break;
    }
    return {};
}

} // namespace

// A folder passed in wins over the remembered one. If the resulting path is empty or no longer
// exists, the window opens with the day area disabled and only the choice of a folder on offer.
ExamDayWindow::ExamDayWindow(const QString &folder, QWidget *parent) : QMainWindow(parent)
{
    // Opening a file or folder and starting a program go through these two callables, used by
    // openResult, openTool and startConsole. They can be replaced without touching those methods.
    m_openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    m_startTool = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };
    // The widgets, the watcher and the timer all have to exist before openFolder below: it writes
    // to the labels, and the refresh it calls renews the watches.
    buildWindow();
    m_watcher = new QFileSystemWatcher(this);
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(RefreshDelayMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &ExamDayWindow::refresh);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this,
            &ExamDayWindow::scheduleRefresh);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &ExamDayWindow::scheduleRefresh);

    QString start = folder;
    if (start.isEmpty())
        start = daySettings().value(SettingsKey).toString();
    if (!start.isEmpty() && QFileInfo::exists(start)) {
        openFolder(start);
    } else {
        m_layoutLabel->setText(
            u"请选择考试文件夹：按“选择考试文件夹…”。新的考试可以选一个空文件夹，"
            u"本程序会在里面建立需要的子文件夹。"_s);
        m_layoutBox->show();
        m_createButton->hide();
        m_dayArea->setEnabled(false);
        // The folder dialog is modal and would wait forever on the offscreen platform, where
        // nobody can answer it. Elsewhere the zero timer lets the constructor return first, so the
        // dialog opens from the event loop over a finished window.
        if (QGuiApplication::platformName() != u"offscreen"_s)
            QTimer::singleShot(0, this, &ExamDayWindow::chooseFolder);
    }
}

ExamDayWindow::~ExamDayWindow()
{
    // The header resizes its sections while the children go: nothing of this window may run.
    disconnect(m_stepTree->header(), nullptr, this, nullptr);
    // Running work is waited for, not cancelled, so closing can take as long as the job does. The
    // finished handlers have this window as their context, so one still queued at this point is
    // dropped with the window instead of running on a dead object.
    if (m_worker)
        m_worker->wait();
    if (m_backgroundDryRun)
        m_backgroundDryRun->wait();
}

void ExamDayWindow::closeEvent(QCloseEvent *event)
{
    // A job in progress writes the tools' files: it ends before the window goes.
    if (m_worker)
        m_worker->wait();
    // A background dry run does not hold up the closing here; the destructor waits for it.
    event->accept();
}

void ExamDayWindow::showEvent(QShowEvent *event)
{
    // m_steps is empty until a laid-out folder has been read, and then there is nothing to fit.
    // refresh fits the list only while the window is visible, so this covers a folder opened
    // before the window was shown.
    QMainWindow::showEvent(event);
    // Sized once the window has its first geometry, after the layouts have run.
    if (!m_steps.isEmpty())
        QTimer::singleShot(0, this, &ExamDayWindow::fitStepList);
}

// Creates the widgets and their connections once; the states, texts and rows come later from
// refresh. It must not use m_paths except inside click handlers, because no folder is open yet
// when it runs.
void ExamDayWindow::buildWindow()
{
    setWindowTitle(u"考试日"_s);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);

    auto *folderRow = new QHBoxLayout;
    auto *folderCaption = new QLabel(u"考试文件夹："_s, central);
    m_folderLabel = new QLabel(central);
    m_folderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // With the horizontal size hint ignored, a long path is clipped instead of forcing the window
    // wider; openFolder puts the whole path in the tooltip.
    m_folderLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_chooseButton = new QPushButton(u"选择考试文件夹…"_s, central);
    m_helpButton = new QPushButton(u"帮助"_s, central);
    m_chooseButton->setObjectName(u"chooseFolder"_s);
    m_helpButton->setObjectName(u"help"_s);
    folderRow->addWidget(folderCaption);
    folderRow->addWidget(m_folderLabel, 1);
    folderRow->addWidget(m_chooseButton);
    folderRow->addWidget(m_helpButton);
    layout->addLayout(folderRow);
    connect(m_chooseButton, &QPushButton::clicked, this, &ExamDayWindow::chooseFolder);
    connect(m_helpButton, &QPushButton::clicked, this, &ExamDayWindow::showHelp);

    // What the folder lacks, and the offer to lay it out.
    m_layoutBox = new QFrame(central);
    auto *layoutRow = new QHBoxLayout(m_layoutBox);
    // The cast holds because the object was made as a QFrame just above.
    static_cast<QFrame *>(m_layoutBox)->setFrameShape(QFrame::StyledPanel);
    m_layoutLabel = new QLabel(m_layoutBox);
    m_layoutLabel->setObjectName(u"layoutText"_s);
    m_layoutLabel->setWordWrap(true);
    m_createButton = new QPushButton(u"在这里建立考试文件夹"_s, m_layoutBox);
    m_createButton->setObjectName(u"createLayout"_s);
    layoutRow->addWidget(m_layoutLabel, 1);
    layoutRow->addWidget(m_createButton);
    connect(m_createButton, &QPushButton::clicked, this, &ExamDayWindow::createLayoutHere);
    layout->addWidget(m_layoutBox);
    m_layoutBox->hide();

    // A failure stays in view until the next job, or until it is put away.
    auto *failureBox = new QFrame(central);
    failureBox->setObjectName(u"failureBox"_s);
    // The selector names the box itself. A rule for QFrame would also match the label, since
    // QLabel is a QFrame, and draw a second border inside the first. The object name set above and
    // the selector have to stay the same.
    failureBox->setStyleSheet(
        u"#failureBox { background: #fdecea; border: 1px solid #d9a3a3; border-radius: 3px; }"
        u"#failureBox QLabel { color: #7a1414; }"_s);
    auto *failureRow = new QHBoxLayout(failureBox);
    // The label must remain a direct child of the box: showFailure, clearFailure and failureShown
    // reach the box through the label's parentWidget().
    m_failureLabel = new QLabel(failureBox);
    m_failureLabel->setObjectName(u"failureText"_s);
    m_failureLabel->setWordWrap(true);
    m_failureLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *dismiss = new QPushButton(u"知道了"_s, failureBox);
    failureRow->addWidget(m_failureLabel, 1);
    failureRow->addWidget(dismiss, 0, Qt::AlignTop);
    connect(dismiss, &QPushButton::clicked, this, &ExamDayWindow::clearFailure);
    layout->addWidget(failureBox);
    failureBox->hide();

    // Holds everything that needs a laid-out folder, so that refresh can switch it on and off as
    // one widget. The folder row, the layout box and the failure box stay outside and usable.
    m_dayArea = new QWidget(central);
    auto *dayLayout = new QVBoxLayout(m_dayArea);
    dayLayout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Vertical, m_dayArea);
    QSplitter *splitter = m_splitter;
    dayLayout->addWidget(splitter, 1);

    // First child of the splitter, with the tabs second. The stretch factors below and the two
    // sizes set in fitStepList count on this order.
    m_stepTree = new QTreeWidget(splitter);
    m_stepTree->setObjectName(u"steps"_s);
    m_stepTree->setColumnCount(4);
    m_stepTree->setHeaderLabels({u"步骤"_s, u"状态"_s, u"说明"_s, QString()});
    m_stepTree->setRootIsDecorated(true);
    m_stepTree->setWordWrap(true);
    m_stepTree->setTextElideMode(Qt::ElideNone);
    m_stepTree->setItemDelegate(new WrappingDelegate(m_stepTree));
    m_stepTree->setSelectionMode(QAbstractItemView::NoSelection);
    m_stepTree->setFocusPolicy(Qt::NoFocus);
    m_stepTree->header()->setSectionResizeMode(TitleColumn, QHeaderView::ResizeToContents);
    m_stepTree->header()->setSectionResizeMode(StateColumn, QHeaderView::ResizeToContents);
    m_stepTree->header()->setSectionResizeMode(TextColumn, QHeaderView::Stretch);
    m_stepTree->header()->setSectionResizeMode(ButtonColumn, QHeaderView::ResizeToContents);
    // A tree's header stretches its last section by default. That would widen the button column,
    // while the spare width belongs to the explanation.
    m_stepTree->header()->setStretchLastSection(false);
    // A wider or narrower explanation column wraps its texts anew.
    connect(m_stepTree->header(), &QHeaderView::sectionResized, this, [this](int section) {
        // Laying the items out again makes the tree ask WrappingDelegate for new heights at the
        // new width. The other columns do not wrap, so their changes need no second layout.
        if (section == TextColumn)
            m_stepTree->doItemsLayout();
    });
    int number = 0;
    for (StepId id : AllSteps) {
        auto *item = new QTreeWidgetItem(m_stepTree);
        item->setText(TitleColumn, u"%1. %2"_s.arg(++number).arg(stepTitle(id)));
        // Items and buttons are kept by step, so fillSteps and setBusy do not depend on the order
        // of the rows.
        m_stepItems.insert(id, item);
        auto *buttons = new QWidget(m_stepTree);
        auto *row = new QHBoxLayout(buttons);
        row->setContentsMargins(2, 1, 2, 1);
        auto *run = new QPushButton(buttonCaption(id), buttons);
        run->setObjectName(u"step%1"_s.arg(int(id)));
        // Asked with an empty root because only the presence of a program matters here; the folder
        // in the answer is not used. openTool asks again with the real paths.
        const bool fileManager = stepTool(id, ExamPaths(QString())).program.isEmpty();
        auto *tool = new QPushButton(fileManager ? u"打开文件夹"_s : u"工具窗口"_s, buttons);
        tool->setObjectName(u"tool%1"_s.arg(int(id)));
        tool->setToolTip(fileManager ? u"在文件管理器中打开这一步的文件夹"_s
                                     : u"打开这一步所用工具自己的窗口"_s);
        row->addWidget(run);
        row->addWidget(tool);
        // The tree takes ownership of the widget and keeps it as long as the item. fillSteps
        // therefore changes an item's texts and children but never replaces the item, which would
        // take the buttons with it.
        m_stepTree->setItemWidget(item, ButtonColumn, buttons);
        m_stepButtons.insert(id, run);
        m_toolButtons.insert(id, tool);
        connect(run, &QPushButton::clicked, this, [this, id] { runStep(id); });
        connect(tool, &QPushButton::clicked, this, [this, id] { openTool(id); });
    }

    m_tabs = new QTabWidget(splitter);
    auto *tablePage = new QWidget(m_tabs);
    auto *tableLayout = new QVBoxLayout(tablePage);
    auto *tableTop = new QHBoxLayout;
    m_tableSummary = new QLabel(tablePage);
    m_onlyFlagged = new QCheckBox(u"只看有缺漏的"_s, tablePage);
    tableTop->addWidget(m_tableSummary, 1);
    tableTop->addWidget(m_onlyFlagged);
    tableLayout->addLayout(tableTop);
    m_table = new QTableWidget(tablePage);
    m_table->setObjectName(u"reconciliation"_s);
    // fillTable builds its rows as lists of seven cells in this order and treats column 6, the
    // missing things, specially.
    m_table->setColumnCount(7);
    m_table->setHorizontalHeaderLabels(
        {u"考号"_s, u"姓名"_s, u"登录"_s, u"答卷"_s, u"邮件"_s, u"已阅卷"_s, u"缺少"_s});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    // One fixed height for all rows, from the font plus 8 pixels, saves measuring each row.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 8);
    m_table->setAlternatingRowColors(false);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The widths follow the first rows: measuring all of 3000 rows on every change would hold
    // the window up.
    m_table->horizontalHeader()->setResizeContentsPrecision(100);
    m_table->horizontalHeader()->setSectionResizeMode(6, QHeaderView::Stretch);
    // Rows are filled cell by cell under a fixed row number; with sorting on, a row could move
    // away between two of its cells.
    m_table->setSortingEnabled(false);
    tableLayout->addWidget(m_table, 1);
    // Filters the reconciliation already in memory; the folders are not read again.
    connect(m_onlyFlagged, &QCheckBox::toggled, this, &ExamDayWindow::fillTable);
    m_tabs->addTab(tablePage, u"名单核对"_s);

    m_record = new QPlainTextEdit(m_tabs);
    m_record->setObjectName(u"record"_s);
    m_record->setReadOnly(true);
    m_tabs->addTab(m_record, u"运行记录"_s);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);

    auto *results = new QHBoxLayout;
    results->addWidget(new QLabel(u"结果："_s, m_dayArea));
    m_openCheck = new QPushButton(u"打开 check.xlsx"_s, m_dayArea);
    m_openMail = new QPushButton(u"打开 oe2.xlsx"_s, m_dayArea);
    m_openRoster = new QPushButton(u"写出并打开 名单核对.xlsx"_s, m_dayArea);
    m_openFolder = new QPushButton(u"打开阅卷文件夹"_s, m_dayArea);
    m_openCheck->setObjectName(u"openCheck"_s);
    m_openMail->setObjectName(u"openMail"_s);
    m_openRoster->setObjectName(u"openRoster"_s);
    m_openFolder->setObjectName(u"openFolder"_s);
    for (QPushButton *button : {m_openCheck, m_openMail, m_openRoster, m_openFolder})
        results->addWidget(button);
    results->addStretch(1);
    dayLayout->addLayout(results);
    // The paths are worked out at the click, so the button follows a change of folder. m_paths can
    // be used unchecked because the day area is disabled until a laid-out folder is open.
    connect(m_openCheck, &QPushButton::clicked, this,
            [this] { openResult(findEntry(m_paths->grade(), u"check.xlsx"_s)); });
    connect(m_openMail, &QPushButton::clicked, this, [this] {
        openResult(findEntry(m_paths->grade(), QLatin1StringView(mail::MailWorkbookFile)));
    });
    connect(m_openRoster, &QPushButton::clicked, this, &ExamDayWindow::writeCheckWorkbook);
    connect(m_openFolder, &QPushButton::clicked, this, [this] { openResult(m_paths->grade()); });
    layout->addWidget(m_dayArea, 1);
    setCentralWidget(central);

    m_jobLabel = new QLabel(this);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(u"progress"_s);
    m_progress->setMaximumWidth(240);
    m_progress->hide();
    statusBar()->addWidget(m_jobLabel, 1);
    statusBar()->addPermanentWidget(m_progress);

    // As large as the screen allows up to a comfortable size; the layouts do the rest.
    const QRect area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    // On an available area of 1024 by 768 this gives 984 by 708; on 1920 by 1080 the limits of
    // 1180 and 820 apply.
    resize(std::min(1180, area.width() - 40), std::min(820, area.height() - 60));
    centreOnFirstShow(this);
    // Return or Enter on the focused button presses it, as in the suite's other windows.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(true);
}

void ExamDayWindow::fitStepList()
{
    // The step list as tall as its rows (details included), the table below taking the rest.
    int rows = 0;
    for (QTreeWidgetItemIterator it(m_stepTree, QTreeWidgetItemIterator::NotHidden); *it; ++it) {
        // The iterator also visits the children of collapsed items, which take no room on screen,
        // so a detail line counts only while its step is expanded.
        if (!(*it)->parent() || (*it)->parent()->isExpanded())
            rows += m_stepTree->visualItemRect(*it).height();
    }
    const int wanted =
        m_stepTree->header()->sizeHint().height() + rows + 2 * m_stepTree->frameWidth() + 4;
    const int total = m_splitter->height();
    // Only a change of the rows moves the splitter: a height the user dragged stays.
    if (total <= 0 || rows <= 0 || wanted == m_fittedHeight)
        return;
    // The height wanted is remembered, not the one granted below, since the next call compares
    // wanted heights. With the granted one, a list cut at the limit would look changed every time
    // and undo the user's dragging.
    m_fittedHeight = wanted;
    // The list gets three fifths of the splitter at most. For a height of 700 the limit is 420: a
    // list wanting 500 gets 420 and scrolls, and the table keeps 280.
    const int steps = std::min(wanted, total * 3 / 5);
    m_splitter->setSizes({steps, total - steps});
}

QString ExamDayWindow::folder() const
{
    return m_paths ? m_paths->root : QString();
}

// Switches the window to another exam, or reads the same one afresh after createLayoutHere. The
// folder need not be laid out: refresh then shows what it lacks.
void ExamDayWindow::openFolder(const QString &chosen)
{
    // A stage folder of an exam folder (prepare/ picked instead of the exam) opens its exam.
    QString folder = chosen;
    const QFileInfo info(chosen);
    const ExamPaths parent(info.absolutePath());
    // All three conditions are needed: the chosen folder is not an exam itself, it is a stage
    // folder of the one above, and that one is laid out. Choosing exam/prepare then opens exam,
    // while a folder that merely bears such a name elsewhere is opened as it is.
    if (checkLayout(chosen).kind != LayoutKind::Laid &&
        parent.stageFolders().contains(ExamPaths(chosen).root) &&
        checkLayout(parent.root).kind == LayoutKind::Laid)
        folder = parent.root;
    m_paths = ExamPaths(folder);
    // A dry run's result and its time basis belong to one exam. Left in place, they would show the
    // old exam's result under the new folder or keep the first background run from starting.
    m_context = {};
    m_dryRunBasis = {};
    m_folderLabel->setText(m_paths->root);
    setWindowTitle(u"考试日 - %1"_s.arg(QFileInfo(m_paths->root).fileName()));
    m_folderLabel->setToolTip(m_paths->root);
    clearFailure();
    if (folder != chosen)
        appendRecord(u"%1 是考试文件夹 %2 的子文件夹：已打开这个考试文件夹"_s.arg(chosen, folder));
    refresh();
    // m_layout is set by refresh, so this test has to follow it. A folder that is not laid out is
    // not remembered for the next start.
    if (m_layout.kind == LayoutKind::Laid)
        daySettings().setValue(SettingsKey, m_paths->root);
}

void ExamDayWindow::chooseFolder()
{
    // The dialog starts in the open folder, else in the remembered one, else in the home folder. A
    // cancelled dialog returns an empty string and leaves everything as it was.
    const QString start = m_paths ? m_paths->root : daySettings().value(SettingsKey).toString();
    const QString chosen = QFileDialog::getExistingDirectory(
        this, u"选择考试文件夹"_s, start.isEmpty() ? QDir::homePath() : start);
    if (!chosen.isEmpty())
        openFolder(chosen);
}

void ExamDayWindow::createLayoutHere()
{
    if (!m_paths)
        return;
    try {
        createLayout(m_paths->root);
        appendRecord(u"已在 %1 建立考试文件夹的子文件夹"_s.arg(m_paths->root));
    } catch (const std::exception &error) {
        showFailure(windowFailureText(error));
    }
    openFolder(m_paths->root);
}

void ExamDayWindow::showHelp()
{
    auto *dialog = new QDialog(this);
    // The dialog is shown without an event loop of its own, so the guide can stay open beside the
    // work. Nothing keeps a pointer to it, and it deletes itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(u"考试日使用说明"_s);
    auto *layout = new QVBoxLayout(dialog);
    auto *browser = new QTextBrowser(dialog);
    browser->setObjectName(u"guide"_s);
    browser->setOpenExternalLinks(true);
    // If the resource cannot be opened, the dialog still appears, with an empty page.
    QFile guide(GuideResource);
    if (guide.open(QIODevice::ReadOnly))
        browser->setMarkdown(QString::fromUtf8(guide.readAll()));
    layout->addWidget(browser);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    // A Close button has the reject role, so the box reports it through rejected.
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    layout->addWidget(buttons);
    const QRect area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    dialog->resize(std::min(820, area.width() - 80), std::min(760, area.height() - 80));
    dialog->show();
}

QPushButton *ExamDayWindow::stepButton(StepId id) const
{
    // Gives null for a step without a button.
    return m_stepButtons.value(id);
}

QPushButton *ExamDayWindow::toolButton(StepId id) const
{
    return m_toolButtons.value(id);
}

// With no laid-out folder m_steps is empty and a default StepStatus comes back, so a caller that
// needs a real step has to check the folder first.
StepStatus ExamDayWindow::shownStep(StepId id) const
{
    for (const StepStatus &step : m_steps) {
        if (step.id == id)
            return step;
    }
    return {};
}

QString ExamDayWindow::failureShown() const
{
    // isVisibleTo asks whether the box would show if the window did. The text is therefore found
    // even while the window itself is hidden, and finishJob can pass it on with its signal.
    return m_failureLabel->parentWidget()->isVisibleTo(this) ? m_failureLabel->text() : QString();
}

QString ExamDayWindow::record() const
{
    return m_record->toPlainText();
}

void ExamDayWindow::runStep(StepId id)
{
    // The step buttons are disabled during a job, but a direct call could still come in; it is
    // dropped, not queued.
    if (m_busy || !m_paths)
        return;
    clearFailure();
    // The jobs capture this copy, so a worker thread never reads m_paths, which belongs to the
    // window's thread.
    const ExamPaths paths = *m_paths;
    switch (id) {
    case StepId::Roster:
        runInWorker(id, [paths] { return packRoster(paths); });
        break;
    case StepId::Questions:
        runInWorker(id, [paths] { return packQuestions(paths); });
        break;
    case StepId::Seal:
        runInWorker(id, [paths] { return sealTexts(paths); });
        break;
    case StepId::MailFolders:
        runInWorker(id, [paths] { return prepareMailFolders(paths); });
        break;
    case StepId::Console:
        startConsole();
        break;
    case StepId::Answers:
        startUnpack();
        break;
    case StepId::DryRun: {
        // Shared between the job that writes it and the handler that reads it after the thread has
        // finished, so it needs no lock.
        auto outcome = std::make_shared<DryRunOutcome>();
        runInWorker(
            id,
            [paths, outcome] {
                *outcome = runDryRun(paths);
                // runDryRun reports a run that could not be carried out in this field. Throwing
                // turns it into a failed job, which skips the handler below and leaves the earlier
                // result in m_context. Answer folders with failures are a result, not a failed
                // job.
                if (!outcome->stopped.isEmpty())
                    throw ShownFailure(outcome->stopped);
                return u"%1 个答卷文件夹，%2 个会使阅卷停下"_s.arg(outcome->folders)
                    .arg(outcome->failures.size());
            },
            [this, outcome] {
                // Stored before finishJob calls refresh, so the step's new state already takes
                // this run into account.
                m_context.dryRun = *outcome;
                for (const QString &failure : outcome->failures)
                    appendRecord(u"    "_s + failure);
            });
        break;
    }
    case StepId::Grade: {
        // The answer folder that stopped the run, when one did.
        auto broken = std::make_shared<QString>();
        runInWorker(
            id,
            [paths, broken] {
                // The exception is caught only to note which folder stopped the run, then passed
                // on unchanged so that runInWorker makes the failure text from it.
                try {
                    return gradeAnswers(paths);
                } catch (const check::AnswerFolderFailure &failure) {
                    *broken = failure.folder().shown;
                    throw;
                }
            },
            {},
            [this, broken] {
                // An empty name means that something other than an answer folder failed, and
                // skipping folders would not help.
                if (!broken->isEmpty())
                    offerToSkipBroken(*broken);
            });
        break;
    }
    case StepId::MailGrade: {
        QPointer<ExamDayWindow> self(this);
        runInWorker(id, [paths, self] {
            // The notes come from the worker thread, where widgets must not be touched, so each is
            // queued to the application object, which lives on the main thread and does not depend
            // on this window.
            return gradeMails(paths, [self](const QString &note) {
                QMetaObject::invokeMethod(
                    qApp,
                    [self, note] {
                        // Tested on the main thread, where the window is also destroyed, so it
                        // cannot vanish between the test and the call. A note that arrives after
                        // the window has gone is dropped.
                        if (self)
                            self->appendRecord(u"    "_s + note);
                    },
                    Qt::QueuedConnection);
            });
        });
        break;
    }
    }
}

void ExamDayWindow::offerToSkipBroken(const QString &folder)
{
    const std::unique_ptr<QMessageBox> box = makeToolBox(
        this, QMessageBox::Question,
        u"答卷文件夹 %1 无法批阅，阅卷停下了（原因见上方红框）。\n\n"
        "跳过所有无法批阅的答卷，继续批阅其他考生吗？跳过的答卷不写入 check.xls，"
        "列在 check.xlsx 的“未批阅”表中，可以之后查看原始压缩包、手工批阅。"_s.arg(folder));
    box->setStandardButtons(QMessageBox::NoButton);
    QPushButton *skip = box->addButton(u"跳过并继续"_s, QMessageBox::AcceptRole);
    skip->setObjectName(u"SkipButton"_s);
    QPushButton *stop = box->addButton(u"不跳过"_s, QMessageBox::RejectRole);
    stop->setObjectName(u"StopButton"_s);
    box->setDefaultButton(skip);
    // Escape or closing the box counts as not skipping, so answers are left out only after a
    // deliberate choice; Return takes the default, which skips.
    box->setEscapeButton(stop);
    if (showToolBox(*box) != skip)
        return;
    const ExamPaths paths = *m_paths;
    // The flag makes gradeAnswers skip the folders it cannot grade. No failure handler is passed
    // this time, so another failure is shown but does not bring the question back.
    runInWorker(StepId::Grade, [paths] { return gradeAnswers(paths, true); });
}

// Runs `job` on a thread of its own, where it must not touch widgets; its return value becomes the
// summary in the record. The two handlers run on the window's thread: `after` on success before
// finishJob, `afterFailure` behind it. Callers make sure that no job is running, since m_worker
// holds just one thread.
void ExamDayWindow::runInWorker(StepId id, std::function<QString()> job,
                                std::function<void()> after, std::function<void()> afterFailure)
{
    setBusy(true, id);
    // The thread writes these and the finished handler reads them afterwards, so they need no
    // lock. An empty `failure` stands for success.
    auto done = std::make_shared<QString>();
    auto failure = std::make_shared<QString>();
    // An exception that leaves a thread's function ends the program, so failures are turned into
    // text here. ShownFailure has to come first: it is a std::exception too, and the second
    // handler would take it and lose its ready text.
    QThread *thread = QThread::create([job, done, failure] {
        try {
            *done = job();
        } catch (const ShownFailure &shown) {
            *failure = shown.text;
        } catch (const std::exception &error) {
            *failure = windowFailureText(error);
        }
    });
    m_worker = thread;
    // With the window as context, the handler runs on the window's thread although the signal
    // comes from the worker.
    connect(thread, &QThread::finished, this,
            [this, thread, id, done, failure, after, afterFailure] {
                thread->deleteLater();
                // `after` goes first so that the refresh in finishJob sees its results.
                // `afterFailure` goes last because it may start another job, which needs the busy
                // state of this one cleared and its failure already on view.
                if (failure->isEmpty() && after)
                    after();
                finishJob(id, *done, *failure);
                if (!failure->isEmpty() && afterFailure)
                    afterFailure();
            });
    thread->start();
}

// The unpacking reports through signals instead of going through runInWorker, so this method sets
// the busy state itself and both endings call finishJob.
void ExamDayWindow::startUnpack()
{
    auto *run = new UnpackRun(*m_paths, this);
    m_unpack = run;
    setBusy(true, StepId::Answers);
    m_progress->setRange(0, 0);
    connect(run, &UnpackRun::line, this,
            [this](const QString &line) { appendRecord(u"    "_s + line); });
    connect(run, &UnpackRun::progress, this, [this](int done, int total) {
        // A range of 0 to 0 would turn the bar back into the endless one, so a total of 0 is shown
        // as 1.
        m_progress->setRange(0, std::max(total, 1));
        m_progress->setValue(done);
        m_jobLabel->setText(u"正在解压答卷：%1 / %2"_s.arg(done).arg(total));
    });
    connect(run, &UnpackRun::succeeded, this, [this, run](const QString &summary) {
        // The run is still emitting this signal, so it is deleted later from the event loop and
        // not on the spot.
        run->deleteLater();
        finishJob(StepId::Answers, summary, QString());
    });
    connect(run, &UnpackRun::failed, this, [this, run](const QString &text) {
        run->deleteLater();
        finishJob(StepId::Answers, QString(), text);
    });
    // Started only after all connections are made, so that no early signal is lost.
    run->start();
}

// Called from runStep, which has checked m_paths. The program is started detached and the window
// does not become busy; there is no finishJob, so the signal is emitted here on both ways out.
void ExamDayWindow::startConsole()
{
    const QString program = companionProgram(u"server"_s);
    const QStringList arguments{u"--folder"_s, m_paths->console()};
    if (program.isEmpty() || !m_startTool(program, arguments)) {
        showFailure(u"无法启动监控程序 server：请确认本软件包已完整安装。"_s);
        emit jobFinished(StepId::Console, failureShown());
        return;
    }
    // The console is a window of its own that lives on when this one closes; whether it runs
    // is read from server.log, which it writes once it listens.
    appendRecord(u"考试监控：已启动 server --folder %1"_s.arg(m_paths->console()));
    emit jobFinished(StepId::Console, QString());
}

void ExamDayWindow::openTool(StepId id)
{
    if (!m_paths)
        return;
    const StepTool tool = stepTool(id, *m_paths);
    // A step without a program opens its stage folder in the file manager instead.
    if (tool.program.isEmpty()) {
        m_openUrl(QUrl::fromLocalFile(tool.folder));
        return;
    }
    const QString program = companionProgram(tool.program);
    if (program.isEmpty() || !m_startTool(program, {u"--folder"_s, tool.folder}))
        showFailure(u"无法打开 %1 的窗口：请确认本软件包已完整安装。"_s.arg(tool.program));
}

// The common end of threaded jobs and unpacking; an empty `failure` means success.
void ExamDayWindow::finishJob(StepId id, const QString &done, const QString &failure)
{
    // Has to come before refresh, which does nothing but note the request while a job is running.
    setBusy(false, id);
    if (failure.isEmpty()) {
        // Both texts go in with one arg call, so a percent sign followed by a digit in a summary
        // is left alone. A job without a summary is recorded as simply finished.
        appendRecord(u"%1：%2"_s.arg(stepTitle(id), done.isEmpty() ? u"完成"_s : done));
        m_jobLabel->setText(u"%1 完成"_s.arg(stepTitle(id)));
    } else {
        appendRecord(u"%1：失败"_s.arg(stepTitle(id)));
        m_jobLabel->setText(u"%1 失败：见上方红框"_s.arg(stepTitle(id)));
        showFailure(u"%1没有完成。\n"_s.arg(stepTitle(id)) + failure);
    }
    refresh();
    // Sent last, so that whoever listens finds the steps and the table already up to date.
    emit jobFinished(id, failure.isEmpty() ? QString() : failureShown());
}

// Locks the buttons that start a step, change or lay out the folder, or write the roster workbook.
// The tool buttons stay usable. `id` only names the job in the status bar; when the job ends, the
// label is left to finishJob.
void ExamDayWindow::setBusy(bool busy, StepId id)
{
    m_busy = busy;
    for (QPushButton *button : std::as_const(m_stepButtons))
        button->setEnabled(!busy);
    m_chooseButton->setEnabled(!busy);
    m_createButton->setEnabled(!busy);
    m_openRoster->setEnabled(!busy);
    if (busy) {
        // A range of 0 to 0 shows an endless bar; only the unpacking replaces it with real
        // numbers.
        m_progress->setRange(0, 0);
        m_progress->show();
        m_jobLabel->setText(u"正在%1…"_s.arg(stepTitle(id)));
    } else {
        m_progress->hide();
    }
}

void ExamDayWindow::showFailure(const QString &text)
{
    m_failureLabel->setText(text);
    // Showing the label's parent brings up the whole box. A new text replaces the one before; the
    // record keeps no copy of it.
    m_failureLabel->parentWidget()->show();
}

void ExamDayWindow::clearFailure()
{
    m_failureLabel->clear();
    m_failureLabel->parentWidget()->hide();
}

void ExamDayWindow::appendRecord(const QString &line)
{
    // The time is that of adding the line, so a queued note from the mail grading bears the moment
    // it reached the window. It has to be called on the window's thread.
    m_record->appendPlainText(QTime::currentTime().toString(u"HH:mm:ss"_s) + u"  "_s + line);
}

void ExamDayWindow::scheduleRefresh()
{
    // Starting a running timer begins its interval again. Changes at 0, 200 and 400 ms lead to one
    // refresh at 700 ms.
    m_refreshTimer->start();
}

void ExamDayWindow::refresh()
{
    if (!m_paths)
        return;
    // A job in progress is writing: its end reads the folders once more.
    if (m_busy) {
        m_refreshPending = true;
        return;
    }
    m_refreshPending = false;
    m_layout = checkLayout(m_paths->root);
    // Without a complete layout there are no steps to read, so the method shows what is wrong,
    // clears the old exam's data and leaves early.
    const bool laid = m_layout.kind == LayoutKind::Laid;
    m_layoutBox->setVisible(!laid);
    m_dayArea->setEnabled(laid);
    if (!laid) {
        m_layoutLabel->setText(
            m_layout.kind == LayoutKind::NotLaid && m_layout.empty
                ? u"%1 是空文件夹：可以在这里开始一场新的考试。按右边的按钮，本程序会在里面建立"
                  u"五个子文件夹：prepare（准备）、seal（加密文本）、console（监控）、"
                  u"archives（考生压缩包）和 grade（阅卷）。"_s.arg(m_paths->root)
                : m_layout.text);
        // For other kinds of layout the text stands alone, without an offer to create folders.
        const bool offer =
            m_layout.kind == LayoutKind::Missing || m_layout.kind == LayoutKind::NotLaid;
        m_createButton->setVisible(offer);
        m_createButton->setText(m_layout.kind == LayoutKind::NotLaid && !m_layout.empty
                                    ? u"在这里补建缺少的子文件夹"_s
                                    : u"在这里建立考试文件夹"_s);
        m_steps.clear();
        m_reconciliation = {};
        m_stepTree->setEnabled(false);
        // The watches are kept here too, so that folders made by hand in the file manager bring
        // the window to life without a press of a button.
        watchFolders();
        return;
    }
    m_stepTree->setEnabled(true);
    Reconciliation table = reconcile(*m_paths);
    // Thousands of rows are refilled only when they changed.
    const bool tableChanged = !(table == m_reconciliation) || m_table->rowCount() == 0;
    // Moved only after the comparison above. readSteps and fillTable work on the member, and the
    // local must not be used again.
    m_reconciliation = std::move(table);
    m_steps = readSteps(*m_paths, m_context, m_reconciliation);
    fillSteps();
    if (tableChanged)
        fillTable();
    watchFolders();
    // Comes after m_steps is set, because it decides by the state of the dry-run step.
    startBackgroundDryRun();
    // The step list keeps room for its rows as details come and go, once the tree has laid
    // them out.
    if (isVisible())
        QTimer::singleShot(0, this, &ExamDayWindow::fitStepList);
    // The two workbooks exist only after grading, so their buttons follow the files on each
    // refresh.
    m_openCheck->setEnabled(fileExists(findEntry(m_paths->grade(), u"check.xlsx"_s)));
    m_openMail->setEnabled(
        fileExists(findEntry(m_paths->grade(), QLatin1StringView(mail::MailWorkbookFile))));
}

// Runs the dry run unasked when its step is Ready or Stale, one at a time. It does not make the
// window busy, so the other steps can be started meanwhile.
void ExamDayWindow::startBackgroundDryRun()
{
    const StepState state = shownStep(StepId::DryRun).state;
    if (m_backgroundDryRun || (state != StepState::Ready && state != StepState::Stale))
        return;
    // Once per change: a folder dated in the future stays newer than any run, and must not
    // start one after the other.
    const QDateTime basis =
        std::max({newestChange(m_paths->result()),
                  QFileInfo(findEntry(m_paths->grade(), u"answer1.db"_s)).lastModified(),
                  QFileInfo(findEntry(m_paths->grade(), u"answer2.db"_s)).lastModified()});
    // The basis is the newest time among the answers and the two answer databases. If it equals
    // that of the last start, the files have not changed and another run would tell nothing new.
    if (basis == m_dryRunBasis)
        return;
    m_dryRunBasis = basis;
    const ExamPaths paths = *m_paths;
    auto outcome = std::make_shared<DryRunOutcome>();
    QThread *thread = QThread::create([paths, outcome] { *outcome = runDryRun(paths); });
    m_backgroundDryRun = thread;
    connect(thread, &QThread::finished, this, [this, thread, paths, outcome] {
        thread->deleteLater();
        // A run for a folder no longer shown, or overtaken by a press of the button, is dropped.
        if (!m_paths || m_paths->root != paths.root ||
            (m_context.dryRun && m_context.dryRun->at > outcome->at))
            return;
        // refresh then shows the result and comes back through this method; the stored basis keeps
        // it from running again over unchanged files.
        m_context.dryRun = *outcome;
        refresh();
    });
    thread->start();
}

void ExamDayWindow::fillSteps()
{
    for (const StepStatus &step : std::as_const(m_steps)) {
        QTreeWidgetItem *item = m_stepItems.value(step.id);
        item->setText(StateColumn, stateWord(step.state));
        const QColor color = stateColor(step.state);
        // An empty brush removes a colour left from an earlier state and brings back the theme's
        // own.
        item->setForeground(StateColumn, color.isValid() ? QBrush(color) : QBrush());
        QFont bold = item->font(StateColumn);
        bold.setBold(step.state != StepState::Ready);
        item->setFont(StateColumn, bold);
        // Paths inside the exam folder are shown from it: the folder is named at the top.
        const QString prefix = m_paths->root + QLatin1Char('/');
        // Under a root of /data/exam, the path /data/exam/prepare/ks.txt is shown as
        // prepare/ks.txt. The text is copied because replace changes it in place; the tooltip
        // keeps the full path.
        item->setText(TextColumn, QString(step.text).replace(prefix, QString()));
        item->setToolTip(TextColumn, step.text);
        // takeChildren hands the old detail items over to the caller, so they have to be deleted
        // here.
        qDeleteAll(item->takeChildren());
        // A long list (forty archives not unpacked yet) is cut short: the steps stay in view.
        const qsizetype shown =
            step.details.size() > MaxDetailRows ? MaxDetailRows - 1 : step.details.size();
        for (const QString &detail : step.details.first(shown)) {
            auto *child = new QTreeWidgetItem(item);
            child->setText(TextColumn, QString(detail).replace(prefix, QString()));
            child->setToolTip(TextColumn, detail);
        }
        // The line for the rest takes one of the eight places: 8 details are all shown, 9 give
        // seven and a line for 2 more, and 40 give seven and a line for 33. Its tooltip lists up
        // to 40 of them.
        if (shown < step.details.size()) {
            auto *more = new QTreeWidgetItem(item);
            const QStringList rest = step.details.sliced(shown);
            more->setText(TextColumn,
                          u"……另有 %1 行（鼠标停在这一行上可以看到）"_s.arg(rest.size()));
            more->setToolTip(TextColumn,
                             QStringList(rest.first(std::min<qsizetype>(rest.size(), 40)))
                                 .join(u'\n')
                                 .replace(prefix, QString()));
        }
        // Set anew on every refresh: a step that is done folds up even if it has details.
        // fitStepList then counts only the rows that are open.
        item->setExpanded(step.state != StepState::Done && !step.details.isEmpty());
        // One button serves both directions, and runStep calls sealTexts either way; only the
        // caption follows the state.
        if (step.id == StepId::Seal)
            m_stepButtons.value(step.id)->setText(step.state == StepState::Done ? u"恢复明文"_s
                                                                                : u"加密文本"_s);
    }
}

void ExamDayWindow::fillTable()
{
    const Reconciliation &table = m_reconciliation;
    const bool onlyFlagged = m_onlyFlagged->isChecked();
    // Keeps the table from repainting while its rows are removed and added one by one.
    m_table->setUpdatesEnabled(false);
    m_table->setRowCount(0);
    // Counts the rows put into the table, not those read: with the filter on, the two differ.
    int shown = 0;
    for (const ReconcileRow &row : table.rows) {
        if (onlyFlagged && !row.flagged())
            continue;
        m_table->insertRow(shown);
        QStringList cells;
        switch (row.kind) {
        case ReconcileRow::Kind::Examinee: {
            // An archive shows until it is unpacked into its folder.
            QStringList answers = row.answerFolders;
            for (const QString &archive : row.archives) {
                // The name without its last extension is compared with the folder names: a01.zip
                // is left out once a folder a01 exists. A name without a dot gives an index of -1,
                // for which left returns the whole name.
                const QString stem = archive.left(archive.lastIndexOf(QLatin1Char('.')));
                if (!row.answerFolders.contains(stem))
                    answers.append(archive + u"（未解压）"_s);
            }
            // Whether an examinee was graded has three answers: yes, no, and a dash while the
            // grading results are not known, so that missing data is not read as a no.
            cells = {row.examNumber,
                     row.name,
                     loginCell(row, table.loginsKnown),
                     listCell(answers, table.answersKnown),
                     listCell(row.mails, table.mailsKnown),
                     table.gradedKnown ? (row.graded ? u"是"_s : u"否"_s) : u"—"_s,
                     row.flags.join(u"、"_s)};
            break;
        }
        // A roster line that is not an examinee keeps all seven cells, with the reason in the
        // answers column, so that the flags still land in the last one.
        case ReconcileRow::Kind::NoTab:
            cells = {QString(),
                     row.name,
                     QString(),
                     u"ks.txt 第%1行没有制表符，不算考生"_s.arg(row.rosterLine),
                     QString(),
                     QString(),
                     row.flags.join(u"、"_s)};
            break;
        case ReconcileRow::Kind::NotOnRoster:
            cells = {row.examNumber,         QString(), QString(), row.source, QString(), QString(),
                     row.flags.join(u"、"_s)};
            break;
        }
        for (int column = 0; column < cells.size(); ++column) {
            auto *cell = new QTableWidgetItem(cells[column]);
            cell->setToolTip(cells[column]);
            // A flagged row stands out in any colour scheme: its own light ground, dark text.
            if (row.flagged()) {
                cell->setBackground(QBrush(QColor(0xfd, 0xec, 0xea)));
                cell->setForeground(QBrush(QColor(0x20, 0x20, 0x20)));
            }
            // Has to follow the general colouring of flagged rows, whose text colour it replaces
            // in this one column.
            if (column == 6 && row.flagged()) {
                cell->setForeground(QBrush(stateColor(StepState::Broken)));
                QFont bold = cell->font();
                bold.setBold(true);
                cell->setFont(bold);
            }
            m_table->setItem(shown, column, cell);
        }
        ++shown;
    }
    m_table->setUpdatesEnabled(true);
    QString summary;
    if (!table.rosterFound)
        summary = u"prepare/ 里没有名单 ks.txt：把名单放进去就能核对谁缺了什么。"_s;
    else
        summary =
            u"名单 %1 人，%2 行有缺漏"_s.arg(table.examinees()).arg(table.flaggedRows().size());
    if (table.rosterUtf8)
        summary += u"（ks.txt 是 UTF-8 编码）"_s;
    // Each source that could not be read gets a line of its own under the counts, which were made
    // without it.
    for (const QString &failure : table.readFailures)
        summary += u"\n读不出：%1"_s.arg(failure);
    m_tableSummary->setText(summary);
}

void ExamDayWindow::watchFolders()
{
    // The watches are rebuilt in full each time. The watcher drops a file that was removed or
    // replaced by a new one of the same name, and files made since the last refresh are not in it
    // yet.
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    if (!m_paths)
        return;
    QStringList paths{m_paths->root};
    paths += m_paths->stageFolders();
    paths += {m_paths->result(), m_paths->mails(), m_paths->email()};
    // A folder tells of entries made, removed and renamed; a file's own changes are told only
    // by the file.
    const QStringList files{
        u"prepare/ks.txt"_s,         u"prepare/ks.db"_s,      u"prepare/userdata.rec"_s,
        u"prepare/1212121212.eml"_s, u"console/server.ini"_s, u"console/server.log"_s,
        u"grade/answer1.db"_s,       u"grade/answer2.db"_s,   u"grade/exam.ini"_s,
        u"grade/check.xls"_s,        u"grade/check.xlsx"_s,   u"grade/oe2.xls"_s,
        u"grade/oe2.xlsx"_s};
    for (const QString &file : files)
        paths.append(joinPath(m_paths->root, file));
    // Watches question1 to question4, each as the text and as the converted file.
    for (int i = 1; i <= 4; ++i) {
        paths.append(joinPath(m_paths->prepare(), u"question%1.txt"_s.arg(i)));
        paths.append(joinPath(m_paths->prepare(), u"question%1.sys"_s.arg(i)));
    }
    // These texts have no fixed names, so the folder is listed afresh.
    for (const QString &text : QDir(m_paths->seal()).entryList({u"*.txt"_s}, QDir::Files))
        paths.append(joinPath(m_paths->seal(), text));
    // The watcher cannot take a path that does not exist. A file made later is noticed through its
    // folder, and the refresh that follows adds it here.
    QStringList existing;
    for (const QString &path : std::as_const(paths)) {
        if (QFileInfo::exists(path))
            existing.append(path);
    }
    if (!existing.isEmpty())
        m_watcher->addPaths(existing);
}

void ExamDayWindow::writeCheckWorkbook()
{
    if (!m_paths)
        return;
    try {
        // Reads the folders again instead of using m_reconciliation, so the workbook shows the
        // files as they are at the press of the button, even if a refresh is still waiting for its
        // timer.
        const QString path = writeReconcileWorkbook(*m_paths, reconcile(*m_paths));
        appendRecord(u"名单核对：已写出 %1"_s.arg(path));
        openResult(path);
    } catch (const std::exception &error) {
        showFailure(u"名单核对.xlsx 没有写出。\n"_s + windowFailureText(error));
    }
}

// Takes a folder as well as a file. fromLocalFile escapes spaces and other special characters in
// the path.
void ExamDayWindow::openResult(const QString &path)
{
    m_openUrl(QUrl::fromLocalFile(path));
}

} // namespace lab::examday
