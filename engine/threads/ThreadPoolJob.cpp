#include "engine/threads/ThreadPoolJob.h"

#include "engine/threads/ThreadPool.h"

namespace qel::engine {

// Lives inside the queued item: when the pool lets go of the item (after
// running it, or dropping it unrun) the job learns that no worker will
// come, so a poll can fall back to the main thread instead of waiting forever.
class ThreadPoolJob::Ticket {
public:
    explicit Ticket(std::shared_ptr<ThreadPoolJob> job) : Job(std::move(job)) {}
    ~Ticket() { Job->LeftPool(); }
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;

    std::shared_ptr<ThreadPoolJob> Job;  // keeps the job alive while the pool holds the item
};

bool ThreadPoolJob::Queue() {
    {
        std::lock_guard lock(_mutex);
        if (_inPool || _state != State::Waiting) return false;
        _inPool = true;
    }
    auto ticket = std::make_shared<Ticket>(shared_from_this());
    return ThreadPool::QueueUserWorkItem([ticket] {
        if (ticket->Job->Claim()) ticket->Job->Run();
    });
}

bool ThreadPoolJob::IsFinished() {
    std::lock_guard lock(_mutex);
    return _state == State::Done || (_state == State::Waiting && !_inPool);
}

void ThreadPoolJob::Complete() {
    if (Claim()) {
        Run();
        return;
    }
    std::unique_lock lock(_mutex);
    _done.wait(lock, [this] { return _state == State::Done; });
}

bool ThreadPoolJob::Claim() {
    std::lock_guard lock(_mutex);
    if (_state != State::Waiting) return false;
    _state = State::Running;
    return true;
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
    std::lock_guard lock(_mutex);
    _state = State::Done;
    _done.notify_all();
}

void ThreadPoolJob::LeftPool() {
    std::lock_guard lock(_mutex);
    _inPool = false;
}

}  // namespace qel::engine
