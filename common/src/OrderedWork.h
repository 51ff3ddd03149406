#pragma once

#include <QtGlobal>

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <sched.h>

namespace lab {

// How many items a run works on at once: one per processor the process may run on, at most
// eight (most of the work is waiting for the file system; more gain nothing here).
inline unsigned workThreads()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int processors = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0
                               ? CPU_COUNT(&allowed)
                               : int(std::thread::hardware_concurrency());
    return unsigned(std::clamp(processors, 1, 8));
}

// No bound on how far the workers may run ahead of the hand-over.
inline constexpr qsizetype UnboundedLookAhead = std::numeric_limits<qsizetype>::max() / 2;

// Works on items 0 .. count-1 on `threads` threads, the calling one among them, `work(i)` (or
// `work(i, worker)`, the thread's number below `threads`, for what a thread keeps from one item
// to the next) making item i's Result, and hands the results to `take(i, Result)` on the
// calling thread in the items' order. The calling thread works on an item of its own whenever
// the one it hands on next is not ready, rather than wait. An item is taken up only once fewer
// than `lookAhead` items before it wait to be handed on, so at most that many results are
// held. A `take` that throws ends the run: the workers finish the items they hold and stop,
// and the exception goes on. `work` must not throw.
template <typename Result, typename Work, typename Take>
void workInOrder(qsizetype count, unsigned threads, qsizetype lookAhead, Work work, Take take)
{
    const auto workOn = [&](qsizetype i, unsigned self) {
        if constexpr (std::is_invocable_v<Work &, qsizetype, unsigned>)
            return work(i, self);
        else
            return work(i);
    };
    if (threads <= 1 || count <= 1) {
        // Each item is worked on where it is handed on, without a hand-over.
        for (qsizetype i = 0; i < count; ++i)
            take(i, workOn(i, 0u));
        return;
    }
    std::vector<Result> results(static_cast<size_t>(count));
    std::vector<char> ready(static_cast<size_t>(count), 0);
    std::mutex lock;
    std::condition_variable doneOne;  // the hand-over waits for the item it needs
    std::condition_variable handedOn; // a worker waits for the hand-over to catch up
    qsizetype next = 0;               // the next item a worker takes up
    qsizetype taken = 0;              // items handed on so far
    qsizetype awaited = -1;           // the item the hand-over waits for, if it waits
    int waitingWorkers = 0;           // workers held back by the look-ahead
    bool stopping = false;

    // Each side wakes the other only when it waits, and the hand-over wakes the held-back
    // workers only once there is room for each of them: a wake-up per item would cost more
    // than the hand-over itself.
    const auto worker = [&](unsigned self) {
        for (;;) {
            qsizetype i;
            {
                std::unique_lock guard(lock);
                while (!stopping && next < count && next >= taken + lookAhead) {
                    ++waitingWorkers;
                    handedOn.wait(guard);
                    --waitingWorkers;
                }
                if (stopping || next >= count)
                    return;
                i = next++;
            }
            results[size_t(i)] = workOn(i, self);
            bool wake;
            {
                std::lock_guard guard(lock);
                ready[size_t(i)] = 1;
                wake = awaited == i;
            }
            if (wake)
                doneOne.notify_one();
        }
    };

    std::vector<std::thread> workers;
    // Whatever ends the hand-over, the workers finish what they hold and stop.
    struct Joiner
    {
        std::vector<std::thread> &workers;
        std::mutex &lock;
        std::condition_variable &handedOn;
        bool &stopping;
        ~Joiner()
        {
            {
                std::lock_guard guard(lock);
                stopping = true;
            }
            handedOn.notify_all();
            for (std::thread &worker : workers)
                worker.join();
        }
    } joiner{workers, lock, handedOn, stopping};
    // The calling thread is the last; the others are started here.
    const unsigned self = unsigned(std::min<qsizetype>(count, qsizetype(threads))) - 1;
    for (unsigned t = 0; t < self; ++t)
        workers.emplace_back(worker, t);

    for (qsizetype i = 0; i < count; ++i) {
        {
            std::unique_lock guard(lock);
            while (!ready[size_t(i)]) {
                if (next < count && next < taken + lookAhead) {
                    const qsizetype own = next++;
                    guard.unlock();
                    Result result = workOn(own, self);
                    guard.lock();
                    results[size_t(own)] = std::move(result);
                    ready[size_t(own)] = 1;
                    continue;
                }
                awaited = i;
                doneOne.wait(guard, [&] { return ready[size_t(i)] != 0; });
                awaited = -1;
            }
        }
        // Taken whole: its memory goes as soon as it is handed on.
        take(i, std::exchange(results[size_t(i)], {}));
        bool wake;
        {
            std::lock_guard guard(lock);
            taken = i + 1;
            wake = waitingWorkers > 0 && taken + lookAhead - next >= waitingWorkers;
        }
        if (wake)
            handedOn.notify_all();
    }
}

} // namespace lab
