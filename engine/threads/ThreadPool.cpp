#include "engine/threads/ThreadPool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace qel::engine {

namespace {

int32_t WorkerCount() {
    // One per core, up to 16: verification of cached files is CRC-bound once
    // the page cache is warm; bundle reads are few at a time anyway.
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int32_t>(std::clamp(cores, 2u, 16u));
}

class Pool {
public:
    ~Pool() { Stop(false); }  // a host that never shut down still joins at exit

    bool Queue(ThreadPool::WorkItem& work) {
        std::lock_guard lock(_mutex);
        if (_stopped || _queue.size() >= ThreadPool::MaxQueuedItems) return false;
        if (_workers.empty()) {
            try {
                for (int32_t i = 0; i < WorkerCount(); ++i) _workers.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                // Out of threads: work with the ones that started, refuse if none did.
                _noThreads = _workers.empty();
                if (_noThreads) return false;
            }
            _noThreads = false;
        }
        _queue.push_back(std::move(work));
        _wake.notify_one();
        return true;
    }

    // Drops what is queued, joins the workers; reopen lets work in again.
    void Stop(bool reopen) {
        std::deque<ThreadPool::WorkItem> dropped;
        std::vector<std::thread> workers;
        {
            std::lock_guard lock(_mutex);
            _stopped = true;
            dropped.swap(_queue);
            workers.swap(_workers);
        }
        _wake.notify_all();
        _idle.notify_all();
        // Destroyed outside the lock: a dropped item's owner may be told from its destructor.
        dropped.clear();
        for (auto& worker : workers) worker.join();
        std::lock_guard lock(_mutex);
        _stopped = !reopen;
    }

    bool RefusesAllWork() {
        std::lock_guard lock(_mutex);
        return _stopped || _noThreads;
    }

    void WaitForIdle() {
        std::unique_lock lock(_mutex);
        _idle.wait(lock, [this] { return _queue.empty() && _running == 0; });
    }

private:
    void Work() {
        std::unique_lock lock(_mutex);
        for (;;) {
            _wake.wait(lock, [this] { return _stopped || !_queue.empty(); });
            if (_stopped) return;
            auto item = std::move(_queue.front());
            _queue.pop_front();
            ++_running;
            lock.unlock();
            try {
                item();
            } catch (...) {
                // An item reports its own failures; one that throws must not end the worker.
            }
            item = nullptr;  // its captures go before the lock is taken again
            lock.lock();
            if (--_running == 0 && _queue.empty()) _idle.notify_all();
        }
    }

    std::mutex _mutex;                        // guards everything below
    std::condition_variable _wake;            // an item was queued, or the pool stops
    std::condition_variable _idle;            // the last running item ended with nothing queued
    std::deque<ThreadPool::WorkItem> _queue;  // written by Queue, taken by workers
    std::vector<std::thread> _workers;        // started by the first Queue, joined by Stop
    int32_t _running = 0;                     // items a worker is running: written by workers
    bool _stopped = false;                    // set by Stop; cleared again when it reopens
    bool _noThreads = false;                  // the last try to start workers started none: set by Queue
};

Pool& ThePool() {
    static Pool pool;
    return pool;
}

}  // namespace

bool ThreadPool::QueueUserWorkItem(WorkItem work) { return work && ThePool().Queue(work); }

bool ThreadPool::RefusesAllWork() { return ThePool().RefusesAllWork(); }

void ThreadPool::GetMaxThreads(int32_t& workerThreads, int32_t& completionPortThreads) {
    workerThreads = WorkerCount();
    completionPortThreads = WorkerCount();
}

void ThreadPool::WaitForIdle() { ThePool().WaitForIdle(); }

void ThreadPool::Shutdown() { ThePool().Stop(false); }

void ThreadPool::Reset() { ThePool().Stop(true); }

}  // namespace qel::engine
