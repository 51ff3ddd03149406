#pragma once

#include "Companions.h"
#include "DaySteps.h"
#include "ExamLayout.h"
#include "Reconciliation.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QFileSystemWatcher;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTableWidget;
class QTabWidget;
class QThread;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;

namespace lab::examday {

// The exam day in one window: the exam folder, the day's steps with their states and one
// button each, who is missing where, and a record of what the buttons did. Every job runs off
// the window's thread; a failure is shown in the window, which stays open.
class ExamDayWindow : public QMainWindow
{
    Q_OBJECT

public:
    // `folder` empty: the last exam folder (QSettings), else the window asks for one.
    explicit ExamDayWindow(const QString &folder, QWidget *parent = nullptr);
    ~ExamDayWindow() override;

    // Opens an exam folder; one that is not laid out is shown with what is expected there.
    void openFolder(const QString &folder);
    QString folder() const;
    // Creates the layout in the folder shown (what the offer's button does).
    void createLayoutHere();

    // What the results' buttons hand to the desktop (a test takes them instead).
    using UrlOpener = std::function<void(const QUrl &url)>;
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }
    // The same for the tools' own windows: program and arguments.
    using ToolStarter = std::function<bool(const QString &program, const QStringList &arguments)>;
    void setToolStarter(ToolStarter starter) { m_startTool = std::move(starter); }

    // The button that does a step, and the one that opens its tool's own window.
    QPushButton *stepButton(StepId id) const;
    QPushButton *toolButton(StepId id) const;
    // The state shown for a step, as in the status lines.
    StepStatus shownStep(StepId id) const;
    bool busy() const { return m_busy; }
    QString failureShown() const;
    QString record() const;
    QTableWidget *table() const { return m_table; }

    // Reads the folders again now (the watcher does this on its own after a change).
    void refresh();

signals:
    // A step's job ended, well or not; `failure` is the text shown, empty on success.
    void jobFinished(lab::examday::StepId id, const QString &failure);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildWindow();
    void chooseFolder();
    void showHelp();
    void runStep(StepId id);
    void openTool(StepId id);
    // Runs `job` on a worker thread; `after` runs on the window's thread when it succeeded.
    // Runs `job` on a worker; `after` runs once it succeeded, `afterFailure` once its failure
    // is shown.
    void runInWorker(StepId id, std::function<QString()> job, std::function<void()> after = {},
                     std::function<void()> afterFailure = {});
    // After an answer folder stopped the grading: asks whether to grade again passing over every
    // folder that cannot be graded, and does so when told.
    void offerToSkipBroken(const QString &folder);
    void startUnpack();
    void startConsole();
    void finishJob(StepId id, const QString &done, const QString &failure);
    bool m_refreshPending = false;
    void setBusy(bool busy, StepId id);
    void showFailure(const QString &text);
    void clearFailure();
    void appendRecord(const QString &line);
    void scheduleRefresh();
    void watchFolders();
    void fillSteps();
    void fitStepList();
    void startBackgroundDryRun();
    void fillTable();
    void writeCheckWorkbook();
    void openResult(const QString &path);

    std::optional<ExamPaths> m_paths;
    LayoutCheck m_layout;
    DayContext m_context;
    Reconciliation m_reconciliation;
    QList<StepStatus> m_steps;
    bool m_busy = false;
    QPointer<QThread> m_worker;
    // The dry run made by itself whenever result/ or the keys changed: it writes nothing, so
    // its state is kept current as the others are. `m_dryRunBasis` is what it last ran on.
    QPointer<QThread> m_backgroundDryRun;
    QDateTime m_dryRunBasis;
    QPointer<UnpackRun> m_unpack;
    UrlOpener m_openUrl;
    ToolStarter m_startTool;

    QLabel *m_folderLabel = nullptr;
    QPushButton *m_chooseButton = nullptr;
    QPushButton *m_helpButton = nullptr;
    QLabel *m_layoutLabel = nullptr;
    QPushButton *m_createButton = nullptr;
    QWidget *m_layoutBox = nullptr;
    QWidget *m_dayArea = nullptr;
    QSplitter *m_splitter = nullptr;
    int m_fittedHeight = 0; // the step list's height last fitted to its rows
    QTreeWidget *m_stepTree = nullptr;
    QHash<StepId, QTreeWidgetItem *> m_stepItems;
    QHash<StepId, QPushButton *> m_stepButtons;
    QHash<StepId, QPushButton *> m_toolButtons;
    QTabWidget *m_tabs = nullptr;
    QTableWidget *m_table = nullptr;
    QCheckBox *m_onlyFlagged = nullptr;
    QLabel *m_tableSummary = nullptr;
    QPlainTextEdit *m_record = nullptr;
    QLabel *m_failureLabel = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_jobLabel = nullptr;
    QPushButton *m_openCheck = nullptr;
    QPushButton *m_openMail = nullptr;
    QPushButton *m_openRoster = nullptr;
    QPushButton *m_openFolder = nullptr;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_refreshTimer = nullptr;
};

} // namespace lab::examday
