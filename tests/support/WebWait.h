#pragma once
// Polls from the test's (main) thread until a request is done or a
// condition holds, bounded in time so a broken transfer fails the test
// instead of hanging. The bound is generous: sanitizers on a loaded
// machine make transfers slow, and a met condition returns at once.

#include "engine/net/WebRequest.h"

#include <chrono>
#include <thread>

namespace qel::test {

inline bool WaitForRequest(const engine::WebRequest& request,
                           std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!request.IsDone()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Polls `done` every millisecond, running `step` (a frame, an update)
// before each look; true once `done` holds.
template <typename Done, typename Step>
bool WaitUntil(Done done, Step step, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        step();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
template <typename Done>
bool WaitUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return WaitUntil(
        done, [] {}, limit);
}

}  // namespace qel::test
