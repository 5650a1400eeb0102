#pragma once
// An engine HTTP request: GET of an http(s) URL, or read of a local file
// through a "file:" or "jar:file:" URL, into a download handler.
//
// The transfer runs on the engine's network thread (NetworkThread); the
// caller polls IsDone(), the progress and the outcome from the main
// thread, between frames or in a synchronous wait. HTTPS verifies
// certificates (libcurl's defaults). Abort() and Dispose() release the
// transfer at once: when they return, its socket and file are closed. A
// request that is dropped while running is aborted. Owned by its creator
// through a shared pointer. Main thread only.

#include "engine/net/DownloadHandler.h"
#include "engine/net/WebTransfer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qel::engine {

class WebRequest;

// The in-flight send of one request: done flag and progress.
class WebRequestAsyncOperation {
public:
    explicit WebRequestAsyncOperation(std::shared_ptr<WebTransfer> transfer) : _transfer(std::move(transfer)) {}
    bool IsDone() const { return _transfer->Done.load(std::memory_order_acquire); }
    float Progress() const;

private:
    std::shared_ptr<WebTransfer> _transfer;
};

class WebRequest {
public:
    static std::shared_ptr<WebRequest> Get(const std::string& url);
    WebRequest(std::string url, std::string method);
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    // --- Settings (before sending; changing one afterwards throws std::logic_error) ---
    const std::string& Url() const { return _transfer->Url; }
    const std::string& Method() const { return _method; }
    void SetRequestHeader(const std::string& name, const std::string& value);
    std::string GetRequestHeader(const std::string& name) const;
    int32_t Timeout() const { return _transfer->TimeoutSeconds; }
    void SetTimeout(int32_t seconds);  // 0: none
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
    int64_t ResponseCode() const { return _transfer->ResponseCode.load(std::memory_order_relaxed); }
    uint64_t DownloadedBytes() const { return _transfer->DownloadedBytes.load(std::memory_order_relaxed); }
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
