/*
 * Implements the main thread's side of a request. Settings are written straight into a shared
 * WebTransfer until SendWebRequest hands it to the network thread; from then on the setters throw.
 * Afterwards the request and its operation object only poll that transfer, reading the plain
 * outcome fields once Done is seen set. Aborting, disposing and destroying a sent request all go
 * through NetworkThread's Abort.
 */
#include "engine/net/WebRequest.h"

#include "engine/net/DownloadHandlerAssetBundle.h"
#include "engine/net/DownloadHandlerBuffer.h"
#include "engine/net/NetworkThread.h"
#include "engine/net/WebTransfer.h"

#include <strings.h>

#include <stdexcept>

namespace qel::engine {

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Stands in for a missing handler: the body is read and dropped, but no
// further than any handler would take, so an endless body still ends.
class DiscardingHandler : public DownloadHandler {
protected:
    bool OnData(std::span<const uint8_t> data, std::string& error) override {
        constexpr uint64_t max = DownloadHandlerBuffer::MaxDefaultBytes;
        // Compares with the room left instead of adding first, so the sum can't overflow; _size
        // never exceeds max, which keeps the subtraction from wrapping.
        if (data.size() > max - _size) {
            error = "Response is larger than the expected " + std::to_string(max) + " bytes";
            return false;
        }
        _size += data.size();
        return true;
    }

private:
    uint64_t _size = 0;  // network thread
};

// A finished transfer reports 1 whatever its result, even when aborted. While the expected size is
// unknown (-1) or zero the answer is 0; otherwise 50 of 200 bytes gives 0.25.
float ProgressOf(const WebTransfer& transfer) {
    if (transfer.Done.load(std::memory_order_acquire)) return 1.0f;
    const int64_t expected = transfer.ExpectedBytes.load(std::memory_order_relaxed);
    if (expected <= 0) return 0.0f;
    const double ratio =
        static_cast<double>(transfer.DownloadedBytes.load(std::memory_order_relaxed)) / static_cast<double>(expected);
    // Clamped because a body may turn out longer than the size expected.
    return static_cast<float>(ratio < 1.0 ? ratio : 1.0);
}

}  // namespace

WebRequestAsyncOperation::WebRequestAsyncOperation(std::shared_ptr<WebTransfer> transfer)
    : _transfer(std::move(transfer)) {}

bool WebRequestAsyncOperation::IsDone() const { return _transfer->Done.load(std::memory_order_acquire); }

float WebRequestAsyncOperation::Progress() const { return ProgressOf(*_transfer); }

void WebRequest::ShutdownNetwork() { NetworkThread::Instance().Shutdown(); }

void WebRequest::RestartNetworkForTests() { NetworkThread::Instance().RestartForTests(); }

std::shared_ptr<WebRequest> WebRequest::Get(const std::string& url) { return std::make_shared<WebRequest>(url, "GET"); }

WebRequest::WebRequest(std::string url, std::string method)
    : _transfer(std::make_shared<WebTransfer>()), _method(std::move(method)) {
    _transfer->Url = std::move(url);
    // WebTransfer's own defaults are 0, meaning no limit, so both limits have to be set here. The
    // total deadline stays off.
    _transfer->ConnectTimeoutSeconds = DefaultConnectTimeoutSeconds;
    _transfer->StallSeconds = DefaultStallTimeoutSeconds;
}

WebRequest::~WebRequest() {
    // A running transfer must not outlive its request's owner.
    if (_sent) NetworkThread::Instance().Abort(_transfer);
}

const std::string& WebRequest::Url() const { return _transfer->Url; }

int32_t WebRequest::Timeout() const { return _transfer->TimeoutSeconds; }

int32_t WebRequest::ConnectTimeout() const { return _transfer->ConnectTimeoutSeconds; }

int32_t WebRequest::StallTimeout() const { return _transfer->StallSeconds; }

int64_t WebRequest::ResponseCode() const { return _transfer->ResponseCode.load(std::memory_order_relaxed); }

uint64_t WebRequest::DownloadedBytes() const { return _transfer->DownloadedBytes.load(std::memory_order_relaxed); }

// Names match without regard to case. Setting one again replaces the value in place, keeping the
// position and spelling of the first call, so no name is sent twice.
void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
    if (_sent) throw std::logic_error("Request headers can not be set after the request was sent");
    for (auto& header : _transfer->Headers)
        if (strcasecmp(header.first.c_str(), name.c_str()) == 0) {
            header.second = value;
            return;
        }
    _transfer->Headers.emplace_back(name, value);
}

void WebRequest::SetTimeout(int32_t seconds) {
    if (_sent) throw std::logic_error("The timeout can not be set after the request was sent");
    // Negative values become 0, which means no deadline.
    _transfer->TimeoutSeconds = seconds < 0 ? 0 : seconds;
}

void WebRequest::SetConnectTimeout(int32_t seconds) {
    if (_sent) throw std::logic_error("The timeout can not be set after the request was sent");
    _transfer->ConnectTimeoutSeconds = seconds < 0 ? 0 : seconds;
}

void WebRequest::SetStallTimeout(int32_t seconds) {
    if (_sent) throw std::logic_error("The timeout can not be set after the request was sent");
    _transfer->StallSeconds = seconds < 0 ? 0 : seconds;
}

void WebRequest::SetDownloadHandler(std::shared_ptr<DownloadHandler> handler) {
    if (_sent) throw std::logic_error("The download handler can not be set after the request was sent");
    _handler = std::move(handler);
}

std::string WebRequest::GetRequestHeader(const std::string& name) const {
    for (const auto& header : _transfer->Headers)
        if (strcasecmp(header.first.c_str(), name.c_str()) == 0) return header.second;
    return {};
}

std::string WebRequest::LocalFilePath(const std::string& url) {
    std::string rest;
    if (StartsWith(url, "jar:file:")) rest = url.substr(9);
    else if (StartsWith(url, "file:")) rest = url.substr(5);
    else return {};
    if (StartsWith(rest, "//")) rest.erase(0, 2);
    // Removes nine of the ten characters matched, as the slash begins the absolute path.
    if (StartsWith(rest, "localhost/")) rest.erase(0, 9);
    // Only the three escapes our file URLs make are undone; a path may hold
    // a literal '%' that must stay.
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        // Two characters must follow the '%'; a shorter tail is copied literally.
        if (rest[i] == '%' && i + 2 < rest.size()) {
            const std::string code = rest.substr(i + 1, 2);
            const char decoded = strcasecmp(code.c_str(), "2B") == 0   ? '+'
                                 : strcasecmp(code.c_str(), "23") == 0 ? '#'
                                 : strcasecmp(code.c_str(), "3F") == 0 ? '?'
                                                                       : '\0';
            // Any other escape yields '\0' and falls through, so "%20" stays as three characters.
            if (decoded) {
                path += decoded;
                i += 2;
                continue;
            }
        }
        path += rest[i];
    }
    return path;
}

// Completes the transfer's settings before submitting it, since the network thread may read them
// without a lock from then on. The returned operation shares the transfer and so can still be
// polled after the request is gone.
std::shared_ptr<WebRequestAsyncOperation> WebRequest::SendWebRequest() {
    if (_sent) throw std::logic_error("A web request can only be sent once");
    if (_disposed) throw std::logic_error("The web request has been disposed");
    _sent = true;
    // A request without a handler still runs; its body is dropped.
    _transfer->Handler = _handler ? _handler : std::make_shared<DiscardingHandler>();
    _transfer->LocalPath = LocalFilePath(_transfer->Url);
    // A cached bundle is read from disk in place of the URL, overriding any path taken from a file
    // URL. With no handler set the cast gives null and this is skipped.
    if (auto bundleHandler = std::dynamic_pointer_cast<DownloadHandlerAssetBundle>(_handler)) {
        const auto cached = bundleHandler->CachedSourcePath();
        if (!cached.empty()) _transfer->LocalPath = cached;
    }
    // Other methods fail here without reaching the network thread. Result and Error are written
    // before the release store, so whoever sees Done also sees them.
    if (_method != "GET") {
        _transfer->Result = WebRequestResult::ConnectionError;
        _transfer->Error = "Unsupported method : " + _method;
        _transfer->Done.store(true, std::memory_order_release);
    } else {
        NetworkThread::Instance().Submit(_transfer);
    }
    return std::make_shared<WebRequestAsyncOperation>(_transfer);
}

// Does nothing before sending, so such a request can still be sent; Dispose is what rules that
// out.
void WebRequest::Abort() {
    if (_sent) NetworkThread::Instance().Abort(_transfer);
}

void WebRequest::Dispose() {
    if (_disposed) return;
    // Must come before the handler is let go, so the transfer has ended by then. The reset drops
    // only this request's reference; a caller holding its own keeps the handler.
    Abort();
    _disposed = true;
    if (_disposeHandler) _handler.reset();
}

bool WebRequest::IsDone() const { return _transfer->Done.load(std::memory_order_acquire); }

// Result is not atomic, so it is read only after the acquire load in IsDone has seen the transfer
// finished.
WebRequestResult WebRequest::Result() const { return IsDone() ? _transfer->Result : WebRequestResult::InProgress; }

const std::string& WebRequest::Error() const {
    // Gives the returned reference something lasting to point at while the network thread may
    // still write the real text.
    static const std::string none;
    return IsDone() ? _transfer->Error : none;
}

float WebRequest::DownloadProgress() const { return ProgressOf(*_transfer); }

}  // namespace qel::engine
