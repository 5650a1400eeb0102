#pragma once
// Internal to the engine HTTP layer (WebRequest, NetworkThread): the state one web request shares
// with the network thread.
//
// The request's settings are written by the main thread before it is
// submitted and never after. While the transfer runs, the network thread
// writes the progress counters (atomics). The outcome is written once, by
// whichever side ends the transfer first: the network thread when it
// completes, or the main thread when it aborts. Both do so under Lock and
// publish with Done (release); the main thread reads the outcome only after
// seeing Done (acquire). Every call into the handler from the network thread
// also runs under Lock and only while Done is unset, so once an abort has
// taken the lock and set Done the handler is never called again.

#include "engine/net/WebRequestResult.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qel::engine {

class DownloadHandler;

struct WebTransfer {
    // --- Settings (main thread, before submission) ---
    std::string Url;
    std::string LocalPath;  // set for file URLs and cached bundles: read this file instead
    std::vector<std::pair<std::string, std::string>> Headers;
    int32_t TimeoutSeconds = 0;                // total deadline; 0: none
    int32_t ConnectTimeoutSeconds = 0;         // 0: none
    int32_t StallSeconds = 0;                  // longest wait for the next byte; 0: none
    std::shared_ptr<DownloadHandler> Handler;  // dropped by whoever ends the transfer, under Lock

    // --- Progress (network thread) ---
    std::atomic<uint64_t> DownloadedBytes{0};
    std::atomic<int64_t> ExpectedBytes{-1};
    std::atomic<int64_t> ResponseCode{0};

    // --- Outcome (written once under Lock, published by Done) ---
    WebRequestResult Result = WebRequestResult::InProgress;
    std::string Error;
    std::atomic<bool> Done{false};

    // --- Control ---
    std::atomic<bool> AbortRequested{false};  // raised by the main thread; the network thread lets go soon after
    std::mutex Lock;                          // see above; held only for one short handler call
};

}  // namespace qel::engine
