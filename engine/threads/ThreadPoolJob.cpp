#include "engine/threads/ThreadPoolJob.h"

#include "engine/threads/ThreadPool.h"

namespace qel::engine {

// Lives inside the queued item: when the pool lets go of the item (after
// running it, or dropping it unrun) the job learns that no worker will
// come, so a poll can queue it again (or leave it to the main thread once
// the pool refuses all work) instead of waiting forever.
class ThreadPoolJob::Ticket {
public:
    explicit Ticket(std::shared_ptr<ThreadPoolJob> job) : Job(std::move(job)) {}
    ~Ticket() { Job->LeftPool(); }
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;

    std::shared_ptr<ThreadPoolJob> Job;  // keeps the job alive while the pool holds the item
};

bool ThreadPoolJob::Queue() {
    if (_state.load() != State::Waiting || _inPool.exchange(true)) return false;
    auto ticket = std::make_shared<Ticket>(shared_from_this());
    return ThreadPool::QueueUserWorkItem([ticket] {
        if (ticket->Job->Claim()) ticket->Job->Run();
    });
}

bool ThreadPoolJob::Poll() {
    // _inPool first: once the pool has let go, every claim it made is visible.
    const bool inPool = _inPool.load(std::memory_order_acquire);
    const State state = _state.load(std::memory_order_acquire);
    if (state == State::Done) return true;
    if (state != State::Waiting || inPool) return false;
    // Unclaimed and held by no queued item. Doing it here would put a whole
    // read on this frame, so while the pool can still take it, it waits for
    // room; only a pool that refuses everything leaves it to Complete.
    if (ThreadPool::RefusesAllWork()) return true;
    Queue();
    return false;
}

void ThreadPoolJob::Complete() {
    if (Claim()) {
        Run();
        return;
    }
    std::unique_lock lock(_mutex);
    _done.wait(lock, [this] { return _state.load(std::memory_order_acquire) == State::Done; });
}

bool ThreadPoolJob::Claim() {
    State expected = State::Waiting;
    return _state.compare_exchange_strong(expected, State::Running, std::memory_order_acq_rel);
}

void ThreadPoolJob::Run() {
    auto work = std::move(_work);  // only the claimer touches _work
    _work = nullptr;
    try {
        work();
    } catch (...) {
        // The work records its own failure; the job still ends so nobody waits forever.
    }
    work = nullptr;  // its captures go on this thread, before anyone is told
    {
        // Stored under the lock so a Complete between its check and its wait still wakes.
        std::lock_guard lock(_mutex);
        _state.store(State::Done, std::memory_order_release);
    }
    _done.notify_all();
}

void ThreadPoolJob::LeftPool() { _inPool.store(false, std::memory_order_release); }

}  // namespace qel::engine
