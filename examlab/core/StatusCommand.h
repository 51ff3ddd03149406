#pragma once

#include <QStringList>

namespace lab::examday {

// `examlab --status`: the lines for the exam folder `folder` (the steps, the dry run made on
// the spot, the examinees flagged), or the layout's text when it is no exam folder. Returns
// false in that case.
bool statusReport(const QString &folder, QStringList *lines);

} // namespace lab::examday
