#include "engine/threads/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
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

// How long an idle worker watches for work before it sleeps. Work handed
// over one small item at a time (one file to verify) would otherwise pay a
// sleep and a wake-up, the queuer's costliest call, for every item.
constexpr auto SpinTime = std::chrono::microseconds(50);

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

class Pool {
public:
    ~Pool() { Stop(false); }  // a host that never shut down still joins at exit

    bool Queue(ThreadPool::WorkItem& work) {
        std::unique_lock lock(_mutex);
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
        _unclaimed.fetch_add(1, std::memory_order_release);
        // A spinning worker claims the item by itself; only a sleeper needs waking.
        const bool wake = _sleepers > 0;
        lock.unlock();
        if (wake) _wake.notify_one();
        return true;
    }

    // Drops what is queued, joins the workers; reopen lets work in again.
    void Stop(bool reopen) {
        std::deque<ThreadPool::WorkItem> dropped;
        std::vector<std::thread> workers;
        {
            std::lock_guard lock(_mutex);
            _stopped = true;
            _stopping.store(true, std::memory_order_release);
            _unclaimed.store(0, std::memory_order_relaxed);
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
        _stopping.store(_stopped, std::memory_order_release);
    }

    bool RefusesAllWork() {
        std::lock_guard lock(_mutex);
        return _stopped || _noThreads;
    }

    void WaitForIdle() {
        std::unique_lock lock(_mutex);
        _idle.wait(lock, [this] { return _queue.empty() && _running.load(std::memory_order_acquire) == 0; });
    }

private:
    // Takes one queued item's claim without the lock; false when none is left.
    bool TryClaim() {
        for (int32_t n = _unclaimed.load(std::memory_order_acquire); n > 0;)
            if (_unclaimed.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) return true;
        return false;
    }

    // Spins a short while for a claim, then sleeps for one. Returns with the
    // lock held; false when the pool stops.
    bool Claim(std::unique_lock<std::mutex>& lock) {
        const auto until = std::chrono::steady_clock::now() + SpinTime;
        for (;;) {
            if (_stopping.load(std::memory_order_acquire)) break;
            if (TryClaim()) {
                lock.lock();
                // Stop may have dropped the claimed item meanwhile.
                return !_stopped;
            }
            if (std::chrono::steady_clock::now() >= until) break;
            CpuRelax();
        }
        lock.lock();
        for (;;) {
            if (_stopped) return false;
            if (TryClaim()) return true;
            ++_sleepers;
            _wake.wait(lock);
            --_sleepers;
        }
    }

    void Work() {
        std::unique_lock lock(_mutex, std::defer_lock);
        for (;;) {
            // Each claim stands for one queued item, so the queue holds one here.
            if (!Claim(lock)) return;
            auto item = std::move(_queue.front());
            _queue.pop_front();
            _running.fetch_add(1, std::memory_order_relaxed);
            lock.unlock();
            try {
                item();
            } catch (...) {
                // An item reports its own failures; one that throws must not end the worker.
            }
            item = nullptr;  // its captures go before the worker counts as idle
            if (_running.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                // Under the lock, so a waiter between its test and its wait is not missed.
                lock.lock();
                _idle.notify_all();
                lock.unlock();
            }
        }
    }

    std::mutex _mutex;                        // guards everything below but the atomics
    std::condition_variable _wake;            // an item was queued, or the pool stops
    std::condition_variable _idle;            // the last running item ended
    std::deque<ThreadPool::WorkItem> _queue;  // written by Queue, taken by workers
    std::vector<std::thread> _workers;        // started by the first Queue, joined by Stop
    std::atomic<int32_t> _unclaimed{0};       // queued items no worker claimed yet: Queue adds, workers take
    std::atomic<int32_t> _running{0};         // items a worker is running: written by workers
    std::atomic<bool> _stopping{false};       // _stopped, for spinning workers that hold no lock
    int32_t _sleepers = 0;                    // workers blocked on _wake: written by workers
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
