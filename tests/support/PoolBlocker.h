#pragma once
// Holds every worker of the engine thread pool until Release (or the end
// of its scope), so work queued meanwhile waits and a test can look at the
// state in between. The destructor releases and waits until the held
// workers have left, so none wakes on freed state and the next test finds
// the pool free.

#include "engine/threads/ThreadPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace qel::test {

class PoolBlocker {
public:
    PoolBlocker() {
        int32_t io = 0;
        engine::ThreadPool::GetMaxThreads(_workers, io);
        for (int32_t i = 0; i < _workers; ++i) {
            EXPECT_TRUE(engine::ThreadPool::QueueUserWorkItem([state = _state] {
                std::unique_lock lock(state->mutex);
                ++state->arrived;
                state->changed.notify_all();
                state->changed.wait(lock, [&] { return state->open; });
                ++state->left;
                state->changed.notify_all();
            })) << "the pool takes one holding item per worker";
        }
        std::unique_lock lock(_state->mutex);
        _state->changed.wait_for(lock, std::chrono::seconds(20), [&] { return _state->arrived == _workers; });
    }
    ~PoolBlocker() {
        Release();
        std::unique_lock lock(_state->mutex);
        _state->changed.wait_for(lock, std::chrono::seconds(20), [&] { return _state->left == _state->arrived; });
    }
    PoolBlocker(const PoolBlocker&) = delete;
    PoolBlocker& operator=(const PoolBlocker&) = delete;

    void Release() {
        std::lock_guard lock(_state->mutex);
        _state->open = true;
        _state->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int32_t arrived = 0;
        int32_t left = 0;
        bool open = false;
    };
    std::shared_ptr<State> _state = std::make_shared<State>();
    int32_t _workers = 0;
};

}  // namespace qel::test
