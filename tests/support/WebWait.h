#pragma once
// Polls a web request from the test's (main) thread until it is done,
// bounded in time so a broken transfer fails the test instead of hanging.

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

}  // namespace qel::test
