#pragma once

#include <QString>
#include <QStringList>

class QLabel;

namespace lab {

// Shows what a run did in `label`, one line of `lines` a line; a line wider than the label is
// cut in the middle (a folder's path keeps its start and its file name). The whole text is the
// label's tooltip. An empty list clears both.
void showResultLines(QLabel *label, const QStringList &lines);

// Shows `text` on one line of `label`: in the label's own font when it fits, else in the
// largest smaller size that does (never below 9 pixels).
void showFittedLine(QLabel *label, const QString &text);

} // namespace lab
