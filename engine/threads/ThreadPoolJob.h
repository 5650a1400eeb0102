#pragma once
// One piece of work handed to the thread pool and collected by the main
// thread: the hand-over an engine request polls. The work runs exactly
// once: on a worker, or on the main thread only when the pool is shut down
// or the result is needed at once before a worker started it (Complete).
// Work the pool refused for a full queue is queued again by the next poll.
// Whatever the work writes may be read after Poll() was true and
// Complete() returned.
//
// Shared by the request (main thread) and the queued item (a worker); the
// item keeps the job alive until it has run or been dropped.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace qel::engine {

class ThreadPoolJob : public std::enable_shared_from_this<ThreadPoolJob> {
public:
    explicit ThreadPoolJob(std::function<void()> work) : _work(std::move(work)) {}

    // --- Main thread ---
    // Queues the work once; false when the pool refused it (the next Poll tries again).
    bool Queue();
    // Once a frame: true when the result is there, or when only Complete can
    // produce it (the pool refuses all work). Work the pool refused or
    // dropped while it stays open is queued again here; false then. Never waits.
    bool Poll();
    // Waits for a worker that runs the work, or runs it here if none has
    // claimed it yet.
    void Complete();

private:
    enum class State { Waiting, Running, Done };
    class Ticket;

    bool Claim();  // Waiting -> Running for the caller; false if someone else has it
    void Run();    // the claimed work, then Done
    void LeftPool();

    // The poll reads the two atomics without a lock, so a worker that is
    // descheduled mid-hand-over never stalls a frame; only Complete waits.
    std::function<void()> _work;                 // run once by whoever claims the job
    std::atomic<State> _state = State::Waiting;  // written by Claim and Run
    std::atomic<bool> _inPool = false;           // a queued item holds the job: set by Queue, cleared by LeftPool
    std::mutex _mutex;                           // pairs with _done for Complete's wait
    std::condition_variable _done;               // the state became Done
};

}  // namespace qel::engine
