#include "StatusCommand.h"

#include "DaySteps.h"

namespace lab::examday {

bool statusReport(const QString &folder, QStringList *lines)
{
    const LayoutCheck layout = checkLayout(folder);
    if (layout.kind != LayoutKind::Laid) {
        *lines = {layout.text};
        return false;
    }
    const ExamPaths paths(folder);
    const Reconciliation table = reconcile(paths);
    DayContext context;
    // The dry run writes nothing: over ssh its state is made now, when grading could run.
    if (readStep(StepId::DryRun, paths, context, table).state != StepState::Missing)
        context.dryRun = runDryRun(paths);
    *lines = statusLines(readSteps(paths, context, table), table);
    return true;
}

} // namespace lab::examday
