#pragma once
// Internal to the engine HTTP layer (WebRequest, NetworkThread): the state one web request shares
// with the network thread.
//
// The request's settings are written by the main thread before it is
// submitted and never after. While the transfer runs, the network thread
// writes the progress counters (atomics) and, last, the outcome followed by
// Done (release); the main thread reads the outcome only after seeing Done
// (acquire). Abort is the one flag the main thread raises during the run.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qel::engine {

class DownloadHandler;

enum class WebRequestResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

struct WebTransfer {
    // --- Settings (main thread, before submission) ---
    std::string Url;
    std::string LocalPath;  // set for file URLs and cached bundles: read this file instead
    std::vector<std::pair<std::string, std::string>> Headers;
    int32_t TimeoutSeconds = 0;                // 0: none
    std::shared_ptr<DownloadHandler> Handler;  // the network thread lets go of it just before Done

    // --- Progress (network thread) ---
    std::atomic<uint64_t> DownloadedBytes{0};
    std::atomic<int64_t> ExpectedBytes{-1};
    std::atomic<int64_t> ResponseCode{0};

    // --- Outcome (network thread, published by Done) ---
    WebRequestResult Result = WebRequestResult::InProgress;
    std::string Error;
    std::atomic<bool> Done{false};

    // --- Control (main thread) ---
    std::atomic<bool> AbortRequested{false};
};

}  // namespace qel::engine
