#pragma once
// An engine HTTP request: GET of an http(s) URL, or read of a local file
// through a "file:" or "jar:file:" URL, into a download handler.
//
// The transfer runs on the engine's network thread; the caller polls
// IsDone(), the progress and the outcome from the main thread, between
// frames or in a synchronous wait. HTTPS verifies certificates (libcurl's
// defaults). Redirects are followed up to ten times, never from https to
// http, and the custom headers go only to the origin they were set for.
//
// Only a good status is data: a 200, or a 206 that answers the Range
// header sent; any other status fails the request (ProtocolError) and the
// handler never sees its body.
//
// Limits: every transfer has a connect timeout and a stall limit (no byte
// for that long ends it) by default; the total deadline (SetTimeout) is
// off unless the caller sets one.
//
// Abort() and Dispose() end the request at once and cheaply: when they
// return, the request reports done ("Request aborted") and nothing writes
// to its handler's file any more; the socket is closed and a doomed file
// deleted on the network thread just after. A request that is dropped
// while running is aborted. Owned by its creator through a shared pointer.
// Main thread only.

#include "engine/net/DownloadHandler.h"
#include "engine/net/WebRequestResult.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel::engine {

struct WebTransfer;

// The in-flight send of one request: done flag and progress.
class WebRequestAsyncOperation {
public:
    explicit WebRequestAsyncOperation(std::shared_ptr<WebTransfer> transfer);
    bool IsDone() const;
    float Progress() const;

private:
    std::shared_ptr<WebTransfer> _transfer;
};

class WebRequest {
public:
    static constexpr int32_t DefaultConnectTimeoutSeconds = 15;
    static constexpr int32_t DefaultStallTimeoutSeconds = 30;

    static std::shared_ptr<WebRequest> Get(const std::string& url);
    WebRequest(std::string url, std::string method);
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    // --- The network thread (process-wide) ---
    // Aborts every live transfer, stops and joins the network thread;
    // afterwards every request fails at once when sent ("The network has
    // been shut down"). Called by the library's shutdown, and at exit.
    static void ShutdownNetwork();
    // Tests: undoes ShutdownNetwork; the next request starts a new thread.
    static void RestartNetworkForTests();

    // --- Settings (before sending; changing one afterwards throws std::logic_error) ---
    const std::string& Url() const;
    const std::string& Method() const { return _method; }
    void SetRequestHeader(const std::string& name, const std::string& value);
    std::string GetRequestHeader(const std::string& name) const;
    int32_t Timeout() const;
    void SetTimeout(int32_t seconds);  // total deadline; 0: none
    int32_t ConnectTimeout() const;
    void SetConnectTimeout(int32_t seconds);  // 0: none
    int32_t StallTimeout() const;
    void SetStallTimeout(int32_t seconds);  // longest wait for the next byte; 0: none
    const std::shared_ptr<DownloadHandler>& GetDownloadHandler() const { return _handler; }
    void SetDownloadHandler(std::shared_ptr<DownloadHandler> handler);
    bool DisposeDownloadHandlerOnDispose() const { return _disposeHandler; }
    void SetDisposeDownloadHandlerOnDispose(bool dispose) { _disposeHandler = dispose; }

    // --- Running ---
    // Once per request; a second call throws std::logic_error.
    std::shared_ptr<WebRequestAsyncOperation> SendWebRequest();
    void Abort();
    void Dispose();

    // --- Outcome (main thread, polled) ---
    bool IsDone() const;
    WebRequestResult Result() const;   // InProgress until done
    const std::string& Error() const;  // empty unless the result is an error
    int64_t ResponseCode() const;
    uint64_t DownloadedBytes() const;
    float DownloadProgress() const;

    // The local file a "file:" or "jar:file:" URL names (the escapes that
    // file URLs carry for '+', '#' and '?' undone), or empty for other URLs.
    static std::string LocalFilePath(const std::string& url);

private:
    std::shared_ptr<WebTransfer> _transfer;  // shared with the network thread while it runs
    std::shared_ptr<DownloadHandler> _handler;
    std::string _method;
    bool _disposeHandler = true;
    bool _sent = false;
    bool _disposed = false;
};

}  // namespace qel::engine
