#include "engine/threads/ThreadPool.h"
#include "tests/support/EngineFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace qel::test {
namespace {

using engine::ThreadPool;

// Holds workers inside their items until the test opens it. Waits are
// bounded so a broken pool fails the test instead of hanging it.
class Gate {
public:
    void Pass() {
        std::unique_lock lock(_mutex);
        ++_arrived;
        _changed.notify_all();
        _changed.wait(lock, [this] { return _open; });
    }
    void Open() {
        std::lock_guard lock(_mutex);
        _open = true;
        _changed.notify_all();
    }
    bool WaitArrived(int count) {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, std::chrono::seconds(20), [&] { return _arrived >= count; });
    }
    int Arrived() {
        std::lock_guard lock(_mutex);
        return _arrived;
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    int _arrived = 0;
    bool _open = false;
};

int32_t Workers() {
    int32_t workers = 0;
    int32_t io = 0;
    ThreadPool::GetMaxThreads(workers, io);
    EXPECT_GT(workers, 0);
    EXPECT_EQ(io, workers) << "the same threads do the I/O";
    return workers;
}

class ThreadPoolTest : public EngineFixture {};

TEST_F(ThreadPoolTest, RunsOneItemPerWorkerAtOnceAndRefusesWhenTheQueueIsFull) {
    const int32_t workers = Workers();
    Gate gate;
    for (int32_t i = 0; i < workers; ++i) ASSERT_TRUE(ThreadPool::QueueUserWorkItem([&] { gate.Pass(); }));
    ASSERT_TRUE(gate.WaitArrived(workers)) << "every reported worker takes an item";

    std::atomic<int> queuedRan = 0;
    for (size_t i = 0; i < ThreadPool::MaxQueuedItems; ++i)
        ASSERT_TRUE(ThreadPool::QueueUserWorkItem([&] {
            gate.Pass();
            ++queuedRan;
        })) << "the queue takes "
            << ThreadPool::MaxQueuedItems << " items while the workers are busy; refused at " << i;
    std::atomic<bool> refusedRan = false;
    EXPECT_FALSE(ThreadPool::QueueUserWorkItem([&] { refusedRan = true; })) << "a full queue refuses, never blocks";
    EXPECT_EQ(gate.Arrived(), workers) << "no thread beyond the reported count takes work";
    EXPECT_FALSE(ThreadPool::QueueUserWorkItem(nullptr)) << "an empty item is refused";

    // An item that throws must not end its worker (that would end the process).
    gate.Open();
    ThreadPool::WaitForIdle();
    ASSERT_TRUE(ThreadPool::QueueUserWorkItem([] { throw std::runtime_error("item failed"); }));
    std::atomic<int> after = 0;
    for (int32_t i = 0; i < workers * 2; ++i) ASSERT_TRUE(ThreadPool::QueueUserWorkItem([&] { ++after; }));
    ThreadPool::WaitForIdle();
    EXPECT_EQ(queuedRan.load(), static_cast<int>(ThreadPool::MaxQueuedItems));
    EXPECT_FALSE(refusedRan.load()) << "a refused item is dropped, not run later";
    EXPECT_EQ(after.load(), workers * 2);
}

TEST_F(ThreadPoolTest, ShutdownFinishesRunningItemsDropsQueuedOnesAndJoins) {
    const int32_t workers = Workers();
    Gate gate;
    std::atomic<int> runningEnded = 0;
    for (int32_t i = 0; i < workers; ++i)
        ASSERT_TRUE(ThreadPool::QueueUserWorkItem([&] {
            gate.Pass();
            ++runningEnded;
        }));
    ASSERT_TRUE(gate.WaitArrived(workers));
    std::atomic<int> queuedRan = 0;
    auto owned = std::make_shared<int>(0);  // what a queued item owns
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(ThreadPool::QueueUserWorkItem([&queuedRan, owned] { ++queuedRan; }));

    // Shutdown joins the workers, which are held at the gate: run it aside
    // and open the gate once the pool has stopped taking work.
    std::thread stopper([] { ThreadPool::Shutdown(); });
    bool stopped = false;
    size_t probes = 0;
    while (!stopped && probes + 5 < ThreadPool::MaxQueuedItems) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stopped = !ThreadPool::QueueUserWorkItem([&queuedRan, owned] { ++queuedRan; });
        if (!stopped) ++probes;
    }
    gate.Open();
    stopper.join();
    ASSERT_TRUE(stopped) << "a shutting-down pool refuses work (probes filled the queue first)";

    EXPECT_EQ(runningEnded.load(), workers) << "items already running finish before Shutdown returns";
    EXPECT_EQ(queuedRan.load(), 0) << "queued items are dropped, not run";
    EXPECT_EQ(owned.use_count(), 1) << "dropped items are destroyed by Shutdown, not left holding their state";
    EXPECT_FALSE(ThreadPool::QueueUserWorkItem([] {})) << "a shut-down pool stays shut";

    ThreadPool::Reset();
    std::atomic<bool> ran = false;
    ASSERT_TRUE(ThreadPool::QueueUserWorkItem([&] { ran = true; })) << "Reset lets work in again";
    ThreadPool::WaitForIdle();
    EXPECT_TRUE(ran.load());
}

// Items handed over one at a time reach workers that are still watching for
// work as well as ones that went to sleep; none may be lost or run twice.
TEST_F(ThreadPoolTest, HandsEachItemToExactlyOneWorkerWhetherWorkersWatchOrSleep) {
    const int32_t workers = Workers();
    constexpr int Rounds = 200;
    std::atomic<int> ran = 0;
    const auto waitFor = [&](int count) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ran.load() < count && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        return ran.load() >= count;
    };
    for (int i = 0; i < Rounds; ++i) {
        ASSERT_TRUE(ThreadPool::QueueUserWorkItem([&] { ++ran; }));
        ASSERT_TRUE(waitFor(i + 1)) << "item " << i << " queued to watching workers never ran";
    }
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // long enough for every worker to sleep
        ASSERT_TRUE(ThreadPool::QueueUserWorkItem([&] { ++ran; }));
        ASSERT_TRUE(waitFor(Rounds + i + 1)) << "an item queued to sleeping workers was not woken for";
    }
    // A burst wider than the pool, while some workers watch and some sleep.
    for (int32_t i = 0; i < workers * 3; ++i) ASSERT_TRUE(ThreadPool::QueueUserWorkItem([&] { ++ran; }));
    ThreadPool::WaitForIdle();
    EXPECT_EQ(ran.load(), Rounds + 3 + workers * 3) << "every item runs exactly once";

    // Stopping while workers watch for work must join them, not hang.
    ASSERT_TRUE(ThreadPool::QueueUserWorkItem([&] { ++ran; }));
    ThreadPool::WaitForIdle();
    ThreadPool::Reset();
    ASSERT_TRUE(ThreadPool::QueueUserWorkItem([&] { ++ran; })) << "Reset lets work in again";
    ThreadPool::WaitForIdle();
    EXPECT_EQ(ran.load(), Rounds + 3 + workers * 3 + 2);
}

}  // namespace
}  // namespace qel::test
