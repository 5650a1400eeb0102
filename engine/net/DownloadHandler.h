#pragma once
// Where the body of a web request goes. The kinds are the buffer, file and
// bundle handlers.
//
// Threads: the network thread calls the On* hooks while the transfer runs,
// each under the transfer's lock and never after the request was aborted;
// the main thread calls OnAbortRequested under the same lock, and reads
// results only after the request reports done (the done flag publishes
// everything the hooks wrote). A handler serves one request. Only a good
// response reaches OnResponse and OnData: a 200, or a 206 whose
// Content-Range answers the Range that was sent; any other status fails
// the request before the handler sees it.

#include <cstdint>
#include <functional>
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
    std::string Text() const;                          // the bytes as text, converted in one step

protected:
    friend class NetworkThread;
    // --- Network thread ---
    // Each returns false with an error text to fail the request as a data
    // processing error.
    virtual bool OnResponse(const WebResponseInfo& /*info*/, std::string& /*error*/) { return true; }
    virtual bool OnData(std::span<const uint8_t> data, std::string& error) = 0;
    // Just before OnComplete, without the lock: the slow preparation of the
    // completion, touching nothing that OnAbortRequested touches. Returns
    // what undoes it when an abort comes first and OnComplete never runs.
    virtual std::function<void()> PrepareComplete(bool /*success*/) { return {}; }
    // Once, when the transfer ends without abort; success says whether the
    // response was good and arrived whole.
    virtual bool OnComplete(bool /*success*/, std::string& /*error*/) { return true; }
    // Right after OnComplete, under the lock: slow clean-up it left (say, a
    // file to delete), run after the lock is released.
    virtual std::function<void()> TakeCompletionCleanup() { return {}; }

    // --- Main thread, inside Abort ---
    // Must be cheap: stop every further write to the destination, and return
    // the slow part of the clean-up (closing, deleting), which the network
    // thread runs later without touching the handler. May return nothing.
    virtual std::function<void()> OnAbortRequested() { return {}; }
};

}  // namespace qel::engine
