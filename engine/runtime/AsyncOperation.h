#pragma once
// An engine request that finishes in a later frame: the engine's bundle
// loads and asset loads. A request made in frame N reports done from the
// first poll in a frame after N once its work is ready (a kind whose work
// runs on the thread pool says when); reading its result earlier finishes
// it on the spot (waiting for that work, or doing it on the main thread).
// Owned by the caller through a shared pointer. Main thread only.

#include "engine/runtime/Time.h"

#include <cstdint>

namespace qel::engine {

class AsyncOperation {
public:
    AsyncOperation() : _startFrame(Time::FrameCount()) {}
    virtual ~AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    // --- State ---
    bool IsDone() {
        if (!_done && Time::FrameCount() != _startFrame && IsReady()) Finish();
        return _done;
    }
    float Progress() { return IsDone() ? 1.0f : 0.0f; }
    int32_t Priority() const { return _priority; }
    void SetPriority(int32_t priority) { _priority = priority; }

protected:
    // Runs the work once; the kinds call it before handing out a result.
    void Finish() {
        if (_done) return;
        _done = true;
        OnFinish();
    }
    virtual void OnFinish() = 0;
    // False while off-thread work is still running; polls never wait for it.
    virtual bool IsReady() { return true; }

private:
    int32_t _startFrame;  // frame in which the request was made
    int32_t _priority = 0;
    bool _done = false;  // set by Finish
};

}  // namespace qel::engine
