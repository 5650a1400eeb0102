#pragma once
// Where the body of a web request goes. The kinds are the buffer, file and
// bundle handlers.
//
// Threads: the network thread calls the On* hooks while the transfer runs;
// the main thread reads results only after the request reports done (the
// done flag publishes everything the hooks wrote). A handler serves one
// request. Error responses (4xx/5xx) never reach OnData: their bodies are
// not data.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qel::engine {

// What the network thread knows when the first accepted byte arrives (or
// when a body-less response completes).
struct WebResponseInfo {
    int64_t ResponseCode = 0;
    int64_t ContentLength = -1;      // -1 when not announced
    bool RangeRequested = false;     // the request carried a Range header
    int64_t ContentRangeStart = -1;  // first byte of a 206 response, -1 when absent
};

class DownloadHandler {
public:
    virtual ~DownloadHandler() = default;

    // --- Results (main thread, after done) ---
    virtual const std::vector<uint8_t>& Data() const;  // empty for handlers that keep nothing in memory
    std::string Text() const;

protected:
    friend class NetworkThread;
    // --- Network thread ---
    // Each returns false with an error text to fail the request as a data
    // processing error.
    virtual bool OnResponse(const WebResponseInfo& /*info*/, std::string& /*error*/) { return true; }
    virtual bool OnData(std::span<const uint8_t> data, std::string& error) = 0;
    // Once, when the transfer ends without abort; success says whether the
    // response is a good one (no transport error, status below 400).
    virtual bool OnComplete(bool /*success*/, std::string& /*error*/) { return true; }
    virtual void OnAbort() {}
};

}  // namespace qel::engine
