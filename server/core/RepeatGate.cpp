#include "RepeatGate.h"

#include <algorithm>
#include <tuple>

namespace lab::server {

RepeatGate::Verdict RepeatGate::pass(const QString &source, const QString &kind, qint64 nowMs)
{
    Verdict verdict;
    const QString key = source + QChar(0x1f) + kind;
    const auto found = m_runs.find(key);
    if (found != m_runs.end()) {
        ++found->count;
        found->lastSeen = nowMs;
        return verdict;
    }
    // Bounded however many addresses take part: the run seen least recently makes room,
    // with its count written.
    if (m_runs.size() >= m_maxRuns) {
        const auto oldest =
            std::min_element(m_runs.begin(), m_runs.end(),
                             [](const Run &a, const Run &b) { return a.lastSeen < b.lastSeen; });
        if (oldest->count > 0)
            verdict.summary = Summary{oldest->source, oldest->kind, oldest->count};
        m_runs.erase(oldest);
    }
    m_runs.insert(key, Run{source, kind, 0, nowMs, nowMs});
    verdict.write = true;
    return verdict;
}

QList<RepeatGate::Summary> RepeatGate::due(qint64 nowMs, bool all)
{
    QList<Summary> summaries;
    for (auto it = m_runs.begin(); it != m_runs.end();) {
        const bool quiet = all || nowMs - it->lastSeen >= m_quietMs;
        if (it->count > 0 && (quiet || nowMs - it->lastWritten >= m_flushMs)) {
            summaries.append(Summary{it->source, it->kind, it->count});
            it->count = 0;
            it->lastWritten = nowMs;
        }
        if (quiet)
            it = m_runs.erase(it);
        else
            ++it;
    }
    // A hash keeps no order; by address, then kind, the lines come the same way every time.
    std::sort(summaries.begin(), summaries.end(), [](const Summary &a, const Summary &b) {
        return std::tie(a.source, a.kind) < std::tie(b.source, b.kind);
    });
    return summaries;
}

} // namespace lab::server
