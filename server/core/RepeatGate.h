#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace lab::server {

// Keeps a flood of the same line from one address out of the logs: the first line of a run
// is written in full, the repeats that follow it are only counted, and the count is written
// as one line when the run ends (nothing of its kind from that address for a quiet period)
// and, while the run goes on, once per flush period. A run is keyed by the address and the
// kind of line, not by its text, so that varying the text does not escape the count; runs of
// different kinds from one address go on side by side.
class RepeatGate
{
public:
    struct Summary
    {
        QString source; // the address
        QString kind;   // what the lines said, as the first of the run said it
        qint64 count = 0;
    };
    struct Verdict
    {
        bool write = false;             // the line is the first of its run: write it in full
        std::optional<Summary> summary; // a run that ended to make room for this one
    };

    RepeatGate(qint64 quietMs, qint64 flushMs, qsizetype maxRuns)
        : m_quietMs(quietMs), m_flushMs(flushMs), m_maxRuns(maxRuns)
    {
    }

    // A line of `kind` from `source` at `nowMs`.
    Verdict pass(const QString &source, const QString &kind, qint64 nowMs);
    // The counts due at `nowMs`: runs gone quiet end, long runs write their count so far.
    // With `all`, every run ends (a reset).
    QList<Summary> due(qint64 nowMs, bool all = false);
    bool isEmpty() const { return m_runs.isEmpty(); }
    qsizetype runCount() const { return m_runs.size(); }

private:
    struct Run
    {
        QString source;
        QString kind;
        qint64 count = 0; // repeats since the line or count last written
        qint64 lastSeen = 0;
        qint64 lastWritten = 0;
    };

    qint64 m_quietMs;
    qint64 m_flushMs;
    qsizetype m_maxRuns;
    QHash<QString, Run> m_runs;
};

} // namespace lab::server
