#pragma once
// The engine's thread pool: a fixed set of std::thread workers fed from one
// bounded queue. Work that must not stall a frame (reading and checking a
// bundle file, verifying a cache file) is queued here and its result polled
// from the main thread. Queueing never blocks: it is refused when the queue
// is full or the pool is shut down, so the caller can retry next frame or
// do the work itself.
//
// Workers start with the first queued item. An idle worker watches the
// queue for a few tens of microseconds before it sleeps, so work queued
// item by item, each as the last ends, costs no wake-up per item.
// Shutdown lets running items finish, drops the items still queued without
// running them (their closures are destroyed on the thread that shuts
// down) and joins the workers; an item therefore owns everything it
// touches. An item that throws is stopped there; its owner learns nothing
// from the pool.
// Queueing and the counts: any thread. Shutdown and Reset: main thread.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace qel::engine {

class ThreadPool {
public:
    using WorkItem = std::function<void()>;
    static constexpr size_t MaxQueuedItems = 256;  // waiting, not counting the ones running

    // --- Work ---
    // False when refused (queue full, or shut down); the item is then dropped.
    static bool QueueUserWorkItem(WorkItem work);
    // True when work is refused for good rather than for a full queue: after
    // Shutdown (until Reset), or when no worker thread could be started.
    static bool RefusesAllWork();
    // Both counts are the number of workers: the same threads do the I/O.
    static void GetMaxThreads(int32_t& workerThreads, int32_t& completionPortThreads);

    // Tests: blocks until nothing is queued or running, so a test can
    // step frames without racing the workers.
    static void WaitForIdle();

    // --- Life cycle ---
    // Joins the workers and drops queued items; refuses work afterwards.
    static void Shutdown();
    // Tests: Shutdown, then accept work again (workers start on demand).
    static void Reset();
};

}  // namespace qel::engine
