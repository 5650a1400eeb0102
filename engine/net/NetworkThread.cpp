#include "engine/net/NetworkThread.h"

#include "engine/net/ContentRange.h"
#include "engine/net/DownloadHandler.h"
#include "engine/net/RedirectRule.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace qel::engine {

namespace {
// Chunks stay small so that one handler call (held under the transfer's
// lock, which an abort takes) is short.
constexpr size_t LocalChunkBytes = 256 << 10;
constexpr long ReceiveBufferBytes = 512 << 10;
constexpr int IdlePollMilliseconds = 250;    // also the stall check's resolution
constexpr size_t MaxHeaderBytes = 64 << 10;  // all header lines of one attempt
constexpr size_t MaxServerTextChars = 200;   // of a status line quoted in an error
constexpr int MaxRedirects = 10;

using Clock = std::chrono::steady_clock;

// Server text that goes into an error: bounded, and nothing a terminal or a
// log viewer would interpret.
std::string Printable(const std::string& text) {
    std::string out = text.substr(0, MaxServerTextChars);
    for (auto& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '?';
    if (text.size() > MaxServerTextChars) out += "...";
    return out;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.data(), prefix, n) == 0;
}

// The statuses whose Location is followed; a 300 or 304 is not a redirect.
bool IsRedirect(int64_t code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

}  // namespace

struct NetworkThread::Active {
    std::shared_ptr<WebTransfer> Transfer;  // keeps the transfer alive while it runs
    NetworkThread* Owner = nullptr;
    CURL* Easy = nullptr;
    curl_slist* HeaderList = nullptr;
    std::FILE* Local = nullptr;
    std::string Url;          // the URL being fetched (changes on redirects)
    bool KeepHeaders = true;  // false once a redirect left the origin
    int Redirects = 0;
    bool RetriedFresh = false;
    Clock::time_point Started;   // the total deadline counts from here, across redirects and retries
    Clock::time_point LastByte;  // stall clock: the last header or body byte
    // Per attempt:
    bool Responded = false;  // the handler has seen the response
    bool BadStatus = false;  // the status is not data: the transfer was stopped
    bool Redirecting = false;
    bool StaleConnection = false;  // the reused connection held bytes nobody asked for
    bool HeaderTooLarge = false;
    bool Stalled = false;
    bool HandlerFailed = false;
    std::string HandlerError;
    std::string StatusLine;  // last "HTTP/..." line, as received
    std::string Location;    // of the last response, as received
    size_t HeaderBytes = 0;
    int64_t ContentRangeStart = -1;
    int64_t ContentRangeEnd = -1;
    bool RangeRequested = false;
    int64_t RequestedStart = -1;
    int64_t RangeLength = -1;  // of an accepted 206: no body byte beyond it is data
    uint64_t Delivered = 0;    // body bytes of this attempt
    char ErrorBuffer[CURL_ERROR_SIZE] = {};

    ~Active() {
        if (HeaderList) curl_slist_free_all(HeaderList);
        if (Local) std::fclose(Local);
    }

    void ResetAttempt() {
        Responded = BadStatus = Redirecting = StaleConnection = HeaderTooLarge = Stalled = HandlerFailed = false;
        HandlerError.clear();
        StatusLine.clear();
        Location.clear();
        HeaderBytes = 0;
        ContentRangeStart = ContentRangeEnd = -1;
        RangeLength = -1;
        Delivered = 0;
        ErrorBuffer[0] = '\0';
        LastByte = Clock::now();
    }

    // Only a 200, or a 206 that answers the Range sent (same start, and a
    // length that matches its Content-Range), is data.
    bool GoodStatus(int64_t code, int64_t contentLength) const {
        if (code == 200) return true;
        if (code != 206 || !RangeRequested || RequestedStart < 0) return false;
        if (ContentRangeStart != RequestedStart || ContentRangeEnd < ContentRangeStart) return false;
        return contentLength < 0 || contentLength == ContentRangeEnd - ContentRangeStart + 1;
    }

    // The first byte of a good response. Under the transfer's lock: an
    // abort may have ended the transfer meanwhile.
    bool Respond(int64_t code, int64_t contentLength) {
        Responded = true;
        if (code == 206) RangeLength = ContentRangeEnd - ContentRangeStart + 1;
        Transfer->ResponseCode.store(code, std::memory_order_relaxed);
        Transfer->ExpectedBytes.store(contentLength, std::memory_order_relaxed);
        WebResponseInfo info{code, contentLength, RangeRequested, code == 206 ? ContentRangeStart : -1};
        std::lock_guard lock(Transfer->Lock);
        if (Transfer->Done.load(std::memory_order_relaxed)) return false;
        if (!Transfer->Handler->OnResponse(info, HandlerError)) {
            HandlerFailed = true;
            return false;
        }
        return true;
    }

    bool Deliver(const uint8_t* data, size_t size) {
        LastByte = Clock::now();
        // Checked before the handler sees the chunk: an appended excess
        // would move the offset the next resume starts from.
        if (RangeLength >= 0 && size > static_cast<uint64_t>(RangeLength) - Delivered) {
            HandlerFailed = true;
            HandlerError = "Partial response is longer than its Content-Range";
            return false;
        }
        {
            std::lock_guard lock(Transfer->Lock);
            if (Transfer->Done.load(std::memory_order_relaxed)) return false;
            if (!Transfer->Handler->OnData({data, size}, HandlerError)) {
                HandlerFailed = true;
                return false;
            }
        }
        Delivered += size;
        Transfer->DownloadedBytes.fetch_add(size, std::memory_order_relaxed);
        return true;
    }
};

namespace {

// Sockets libcurl opened, so that a reused connection can be looked at
// before a request goes out on it. Network thread only.
std::vector<curl_socket_t>& Sockets() {
    // Leaked: the thread may still run while statics are destroyed at exit.
    static auto* sockets = new std::vector<curl_socket_t>();
    return *sockets;
}

int OnSocketOpened(void* /*user*/, curl_socket_t socket, curlsocktype /*purpose*/) {
    Sockets().push_back(socket);
    return CURL_SOCKOPT_OK;
}

int OnSocketClosed(void* /*user*/, curl_socket_t socket) {
    std::erase(Sockets(), socket);
    return ::close(socket);
}

// An address as libcurl reports it in the pre-request callback: the text
// form of the IP and the port; false when the socket has none.
bool AddressOf(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(address);
        port = ntohs(in.sin_port);
        if (!::inet_ntop(AF_INET, &in.sin_addr, text, sizeof(text))) return false;
    } else if (address.ss_family == AF_INET6) {
        const auto& in = reinterpret_cast<const sockaddr_in6&>(address);
        port = ntohs(in.sin6_port);
        if (!::inet_ntop(AF_INET6, &in.sin6_addr, text, sizeof(text))) return false;
    } else {
        return false;
    }
    ip = text;
    return true;
}

// Whether socket is the connection between these two ends; a local port
// alone may be shared by connections to other peers.
bool IsConnection(curl_socket_t socket, const char* localIp, int localPort, const char* remoteIp, int remotePort) {
    sockaddr_storage local{}, remote{};
    socklen_t localLength = sizeof(local), remoteLength = sizeof(remote);
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        ::getpeername(socket, reinterpret_cast<sockaddr*>(&remote), &remoteLength) != 0)
        return false;
    std::string ip;
    int port = 0;
    if (!AddressOf(local, ip, port) || port != localPort || !localIp || ip != localIp) return false;
    return AddressOf(remote, ip, port) && port == remotePort && remoteIp && ip == remoteIp;
}

// Before a request is sent: a connection that already holds unread bytes
// carried excess after an earlier response. Those bytes would be read as
// this request's response, so the connection is shut and the request
// retried on a new one. Plain http only: on a TLS connection the server
// may rightly send records (session tickets) that nobody has read yet.
int OnPrerequest(void* user, char* remoteIp, char* localIp, int remotePort, int localPort) {
    auto& active = *static_cast<NetworkThread::Active*>(user);
    if (!StartsWithNoCase(active.Url, "http://")) return CURL_PREREQFUNC_OK;
    for (const curl_socket_t socket : Sockets()) {
        if (!IsConnection(socket, localIp, localPort, remoteIp, remotePort)) continue;
        char byte = 0;
        if (::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0) {
            active.StaleConnection = true;
            ::shutdown(socket, SHUT_RDWR);
            return CURL_PREREQFUNC_ABORT;
        }
    }
    return CURL_PREREQFUNC_OK;
}

size_t OnCurlWrite(char* data, size_t size, size_t count, void* user) {
    auto& active = *static_cast<NetworkThread::Active*>(user);
    const size_t length = size * count;
    if (active.Transfer->AbortRequested.load(std::memory_order_relaxed)) return 0;
    if (!active.Responded) {
        long code = 0;
        curl_off_t contentLength = -1;
        curl_easy_getinfo(active.Easy, CURLINFO_RESPONSE_CODE, &code);
        curl_easy_getinfo(active.Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &contentLength);
        // The body of a redirect or of any status but a good one is not
        // data: the transfer stops here, so an endless error body costs nothing.
        if (IsRedirect(code) && !active.Location.empty()) {
            active.Redirecting = true;
            return 0;
        }
        if (!active.GoodStatus(code, contentLength)) {
            active.Transfer->ResponseCode.store(code, std::memory_order_relaxed);
            active.BadStatus = true;
            return 0;
        }
        if (!active.Respond(code, contentLength)) return 0;
    }
    return active.Deliver(reinterpret_cast<const uint8_t*>(data), length) ? length : 0;
}

size_t OnCurlHeader(char* data, size_t size, size_t count, void* user) {
    auto& active = *static_cast<NetworkThread::Active*>(user);
    const size_t length = size * count;
    active.LastByte = Clock::now();
    active.HeaderBytes += length;
    if (active.HeaderBytes > MaxHeaderBytes) {
        active.HeaderTooLarge = true;
        return 0;
    }
    std::string line(data, length);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (StartsWithNoCase(line, "HTTP/")) {
        // A new response (after a 100): forget the last one's headers.
        active.StatusLine = line;
        active.Location.clear();
        active.ContentRangeStart = active.ContentRangeEnd = -1;
    } else if (StartsWithNoCase(line, "Location:")) {
        size_t at = 9;
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        active.Location = line.substr(at);
    } else if (StartsWithNoCase(line, "Content-Range:")) {
        const ContentRange range = ParseContentRange(std::string_view(line).substr(14));
        active.ContentRangeStart = range.Start;
        active.ContentRangeEnd = range.End;
    }
    return length;
}

std::string ErrorText(const NetworkThread::Active& active, int curlCode) {
    switch (curlCode) {
        case CURLE_OPERATION_TIMEDOUT: {
            curl_off_t connected = 0;
            if (active.Easy) curl_easy_getinfo(active.Easy, CURLINFO_CONNECT_TIME_T, &connected);
            // A reused connection has no connect time of its own; an earlier hop answered.
            const bool answered = connected > 0 || !active.StatusLine.empty() || active.Redirects > 0;
            return answered ? "Request timeout" : "Cannot connect to destination host : timeout";
        }
        case CURLE_COULDNT_RESOLVE_HOST: return "Cannot resolve destination host";
        case CURLE_COULDNT_CONNECT: return "Cannot connect to destination host";
        case CURLE_GOT_NOTHING: return "Received no data in response";
        default: break;
    }
    if (active.ErrorBuffer[0]) return Printable(active.ErrorBuffer);
    return curl_easy_strerror(static_cast<CURLcode>(curlCode));
}

// A Location, relative or absolute, against the URL it came with; empty
// when it does not make a URL.
std::string ResolveUrl(const std::string& base, const std::string& location) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(handle.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return {};
    char* text = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return {};
    std::string url = text;
    curl_free(text);
    return url;
}

void Publish(WebTransfer& transfer, WebRequestResult result, std::string error) {
    transfer.Result = result;
    transfer.Error = std::move(error);
    // The handler is let go of here, under the lock; the main thread holds
    // it too, so it is destroyed there.
    transfer.Handler.reset();
    transfer.Done.store(true, std::memory_order_release);
}

}  // namespace

NetworkThread& NetworkThread::Instance() {
    // Leaked on purpose: a request destroyed by another static's destructor
    // at exit must still find this object; the exit hook stops the thread.
    static NetworkThread* instance = new NetworkThread();
    return *instance;
}

void NetworkThread::StartThread() {
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // Process exit with transfers in flight: abort them and join the
        // thread before the statics it uses go away.
        std::atexit([] { NetworkThread::Instance().Shutdown(); });
    });
    _multi = curl_multi_init();
    _stop = false;
    _thread = std::thread([this] { Run(); });
}

void NetworkThread::Wake() {
    if (_multi) curl_multi_wakeup(static_cast<CURLM*>(_multi));
}

void NetworkThread::Submit(const std::shared_ptr<WebTransfer>& transfer) {
    {
        std::lock_guard lock(_mutex);
        if (!_shutdown) {
            if (!_thread.joinable()) StartThread();
            std::erase_if(_live, [](const std::weak_ptr<WebTransfer>& t) { return t.expired(); });
            _live.push_back(transfer);
            _pending.push_back(transfer);
            Wake();
            return;
        }
    }
    std::lock_guard lock(transfer->Lock);
    Publish(*transfer, WebRequestResult::ConnectionError, "The network has been shut down");
}

void NetworkThread::Abort(const std::shared_ptr<WebTransfer>& transfer) {
    std::function<void()> cleanup;
    {
        std::lock_guard lock(transfer->Lock);
        if (transfer->Done.load(std::memory_order_acquire)) return;
        transfer->AbortRequested.store(true);
        if (transfer->Handler) cleanup = transfer->Handler->OnAbortRequested();
        Publish(*transfer, WebRequestResult::ConnectionError, "Request aborted");
    }
    std::lock_guard lock(_mutex);
    if (cleanup) {
        // With no thread to take it (never started, or stopped), it runs here.
        if (_thread.joinable()) _cleanups.push_back(std::move(cleanup));
        else cleanup();
    }
    Wake();
}

void NetworkThread::Shutdown() {
    std::vector<std::weak_ptr<WebTransfer>> live;
    {
        std::lock_guard lock(_mutex);
        if (_shutdown) return;
        _shutdown = true;
        live.swap(_live);
    }
    for (const auto& weak : live)
        if (auto transfer = weak.lock()) Abort(transfer);
    {
        std::lock_guard lock(_mutex);
        _stop = true;
        Wake();
    }
    if (_thread.joinable()) _thread.join();
    std::vector<std::function<void()>> cleanups;
    {
        std::lock_guard lock(_mutex);
        cleanups.swap(_cleanups);
        _pending.clear();
        if (_multi) curl_multi_cleanup(static_cast<CURLM*>(_multi));
        _multi = nullptr;
    }
    for (auto& cleanup : cleanups) cleanup();
}

void NetworkThread::RestartForTests() {
    std::lock_guard lock(_mutex);
    // The thread itself starts again with the next submission.
    if (!_thread.joinable()) _shutdown = false;
}

void NetworkThread::Start(std::unique_ptr<Active>& active) {
    WebTransfer& transfer = *active->Transfer;
    active->Owner = this;
    active->Started = Clock::now();
    active->Url = transfer.Url;
    active->ResetAttempt();
    auto fail = [&](const std::string& error) {
        {
            std::lock_guard lock(transfer.Lock);
            if (!transfer.Done.load(std::memory_order_relaxed)) {
                std::string ignored;
                transfer.Handler->OnComplete(false, ignored);
                Publish(transfer, WebRequestResult::ConnectionError, error);
            }
        }
        active.reset();
    };
    if (!transfer.LocalPath.empty()) {
        active->Local = std::fopen(transfer.LocalPath.c_str(), "rb");
        if (!active->Local) fail("Cannot open file : " + transfer.LocalPath);
        return;
    }
    CURL* easy = curl_easy_init();
    if (!easy) return fail(curl_easy_strerror(CURLE_FAILED_INIT));
    active->Easy = easy;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, active.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnCurlWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, active.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnCurlHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, active.get());
    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &OnSocketOpened);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &OnSocketClosed);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &OnPrerequest);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, active.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, active->ErrorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Redirects are followed here, not by libcurl, so that the scheme rule
    // holds and custom headers never reach another origin.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // A server's redirect must not turn a download into a read of local files.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, ReceiveBufferBytes);
    if (transfer.ConnectTimeoutSeconds > 0)
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(transfer.ConnectTimeoutSeconds));
    if (!Restart(*active, transfer.Url, true, false)) active.reset();
}

bool NetworkThread::Restart(Active& active, const std::string& url, bool keepHeaders, bool freshConnection) {
    WebTransfer& transfer = *active.Transfer;
    CURLM* multi = static_cast<CURLM*>(_multi);
    curl_multi_remove_handle(multi, active.Easy);
    active.ResetAttempt();
    active.Url = url;
    active.KeepHeaders = active.KeepHeaders && keepHeaders;
    if (active.HeaderList) {
        curl_slist_free_all(active.HeaderList);
        active.HeaderList = nullptr;
    }
    active.RangeRequested = false;
    active.RequestedStart = -1;
    // Range is no credential and goes everywhere: without it a resumed
    // download behind a cross-origin redirect would restart from zero.
    for (const auto& [name, value] : transfer.Headers) {
        const bool range = strcasecmp(name.c_str(), "Range") == 0;
        if (!range && !active.KeepHeaders) continue;
        active.HeaderList = curl_slist_append(active.HeaderList, (name + ": " + value).c_str());
        if (range) {
            active.RangeRequested = true;
            active.RequestedStart = ParseRangeStart(value);
        }
    }
    if (transfer.TimeoutSeconds > 0) {
        // What is left of the one deadline: a new hop does not start it again.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            active.Started + std::chrono::seconds(transfer.TimeoutSeconds) - Clock::now());
        curl_easy_setopt(active.Easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<int64_t>(left.count(), 1)));
    }
    curl_easy_setopt(active.Easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(active.Easy, CURLOPT_HTTPHEADER, active.HeaderList);
    curl_easy_setopt(active.Easy, CURLOPT_FRESH_CONNECT, freshConnection ? 1L : 0L);
    const CURLMcode added = curl_multi_add_handle(multi, active.Easy);
    if (added == CURLM_OK) return true;
    curl_easy_cleanup(active.Easy);
    active.Easy = nullptr;
    std::lock_guard lock(transfer.Lock);
    if (!transfer.Done.load(std::memory_order_relaxed)) {
        std::string ignored;
        transfer.Handler->OnComplete(false, ignored);
        Publish(transfer, WebRequestResult::ConnectionError, curl_multi_strerror(added));
    }
    return false;
}

void NetworkThread::PumpLocal(Active& active) {
    if (!active.Responded) {
        std::fseek(active.Local, 0, SEEK_END);
        const long size = std::ftell(active.Local);
        std::fseek(active.Local, 0, SEEK_SET);
        if (!active.Respond(200, size)) {
            Finish(active, CURLE_WRITE_ERROR);
            return;
        }
    }
    static thread_local std::vector<uint8_t> chunk(LocalChunkBytes);
    const size_t read = std::fread(chunk.data(), 1, chunk.size(), active.Local);
    if (read > 0 && !active.Deliver(chunk.data(), read)) {
        Finish(active, CURLE_WRITE_ERROR);
        return;
    }
    if (read < chunk.size()) {
        const bool failed = std::ferror(active.Local) != 0;
        std::snprintf(active.ErrorBuffer, sizeof(active.ErrorBuffer), "Cannot read file : %s",
                      active.Transfer->LocalPath.c_str());
        Finish(active, failed ? CURLE_READ_ERROR : CURLE_OK);
    }
}

void NetworkThread::Release(Active& active) {
    if (active.Easy) {
        curl_multi_remove_handle(static_cast<CURLM*>(_multi), active.Easy);
        curl_easy_cleanup(active.Easy);
        active.Easy = nullptr;
    }
    if (active.Local) {
        std::fclose(active.Local);
        active.Local = nullptr;
    }
}

bool NetworkThread::Finish(Active& active, int curlCode, bool mayContinue) {
    WebTransfer& transfer = *active.Transfer;
    if (transfer.Done.load(std::memory_order_acquire)) {  // aborted meanwhile
        Release(active);
        return true;
    }
    int64_t code = active.Local ? 200 : 0;
    if (active.Easy) {
        long httpCode = 0;
        curl_easy_getinfo(active.Easy, CURLINFO_RESPONSE_CODE, &httpCode);
        code = httpCode;
        transfer.ResponseCode.store(code, std::memory_order_relaxed);
    }
    if (active.Easy && mayContinue) {
        if (!active.Location.empty() && IsRedirect(code) && (curlCode == CURLE_OK || active.Redirecting)) {
            const std::string location = ResolveUrl(active.Url, active.Location);
            const auto check = CheckRedirect(active.Url, location);
            std::string refusal = check.Refusal;
            if (check.Allowed && active.Redirects >= MaxRedirects) refusal = "Too many redirects";
            if (refusal.empty()) {
                ++active.Redirects;
                return !Restart(active, location, check.SameOrigin, false);
            }
            active.BadStatus = true;
            active.HandlerError = refusal;
        } else if (active.StaleConnection && !active.RetriedFresh) {
            active.RetriedFresh = true;
            return !Restart(active, active.Url, true, true);
        }
    }
    // A good response without a body still reaches the handler (an empty file is a result).
    if (curlCode == CURLE_OK && !active.BadStatus && !active.Responded) {
        if (active.GoodStatus(code, 0)) active.Respond(code, 0);
        else active.BadStatus = true;
    }

    WebRequestResult result = WebRequestResult::Success;
    std::string error;
    const std::string status =
        Printable(active.StatusLine.empty() ? "HTTP/1.1 " + std::to_string(code) : active.StatusLine);
    if (active.HandlerFailed) {
        result = WebRequestResult::DataProcessingError;
        error = active.HandlerError;
    } else if (active.BadStatus) {
        result = WebRequestResult::ProtocolError;
        if (!active.HandlerError.empty()) error = active.HandlerError;
        else if (code >= 400) error = status;
        else if (code == 206) error = "Partial response does not answer the requested range : " + status;
        else error = "Unexpected response status : " + status;
    } else if (active.HeaderTooLarge || (curlCode == CURLE_OUT_OF_MEMORY && !active.Responded)) {
        result = WebRequestResult::ProtocolError;
        error = "Response header is too large";
    } else if (active.Stalled) {
        result = WebRequestResult::ConnectionError;
        error = "Transfer stalled : no data for " + std::to_string(transfer.StallSeconds) + " seconds";
    } else if (curlCode != CURLE_OK) {
        result = WebRequestResult::ConnectionError;
        error = ErrorText(active, curlCode);
    } else if (code == 206 &&
               active.Delivered != static_cast<uint64_t>(active.ContentRangeEnd - active.ContentRangeStart + 1)) {
        result = WebRequestResult::DataProcessingError;
        error = "Partial response is shorter than its Content-Range";
    }
    Release(active);
    std::shared_ptr<DownloadHandler> handler;
    {
        std::lock_guard lock(transfer.Lock);
        if (transfer.Done.load(std::memory_order_relaxed)) return true;
        handler = transfer.Handler;  // kept: an abort may drop the transfer's own reference
    }
    // The slow part of the completion runs outside the lock, so that an
    // abort arriving now does not wait for it.
    const bool success = result == WebRequestResult::Success;
    std::function<void()> undo = handler->PrepareComplete(success);
    std::function<void()> cleanup;
    {
        std::lock_guard lock(transfer.Lock);
        if (!transfer.Done.load(std::memory_order_relaxed)) {
            undo = nullptr;
            std::string completeError;
            const bool completed = handler->OnComplete(success, completeError);
            cleanup = handler->TakeCompletionCleanup();
            if (success && !completed) {
                result = WebRequestResult::DataProcessingError;
                error = completeError;
            }
            Publish(transfer, result, std::move(error));
        }
    }
    if (undo) undo();
    if (cleanup) cleanup();
    return true;
}

void NetworkThread::FailAll(std::vector<std::unique_ptr<Active>>& active, const std::string& error) {
    for (auto& entry : active) {
        if (!entry || !entry->Easy) continue;
        std::snprintf(entry->ErrorBuffer, sizeof(entry->ErrorBuffer), "%s", error.c_str());
        Finish(*entry, CURLE_RECV_ERROR, false);
        entry.reset();
    }
    std::erase(active, nullptr);
}

void NetworkThread::Run() {
    CURLM* multi = static_cast<CURLM*>(_multi);
    std::vector<std::unique_ptr<Active>> active;
    std::vector<std::shared_ptr<WebTransfer>> taken;
    std::vector<std::function<void()>> cleanups;
    for (;;) {
        bool stop = false;
        {
            std::lock_guard lock(_mutex);
            taken.swap(_pending);
            cleanups.swap(_cleanups);
            stop = _stop;
        }
        // Left by aborts: closing and deleting files, freeing bodies.
        for (auto& cleanup : cleanups) cleanup();
        cleanups.clear();
        if (stop) break;
        for (auto& transfer : taken) {
            if (transfer->Done.load(std::memory_order_acquire)) continue;  // aborted before it started
            auto entry = std::make_unique<Active>();
            entry->Transfer = std::move(transfer);
            Start(entry);
            if (entry) active.push_back(std::move(entry));
        }
        taken.clear();

        const auto now = Clock::now();
        for (auto& entry : active) {
            if (entry->Transfer->Done.load(std::memory_order_acquire)) {
                Release(*entry);  // aborted: the socket closes here
                entry.reset();
            } else if (const int32_t stall = entry->Transfer->StallSeconds;
                       entry->Easy && stall > 0 && now - entry->LastByte > std::chrono::seconds(stall)) {
                entry->Stalled = true;
                Finish(*entry, CURLE_OPERATION_TIMEDOUT, false);
                entry.reset();
            }
        }
        std::erase(active, nullptr);

        int running = 0;
        if (const CURLMcode performed = curl_multi_perform(multi, &running); performed != CURLM_OK)
            FailAll(active, curl_multi_strerror(performed));
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            Active* owner = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
            const CURLcode result = message->data.result;  // read before the handle goes
            if (!Finish(*owner, result)) continue;         // followed a redirect or retried
            for (auto& entry : active)
                if (entry.get() == owner) entry.reset();
        }
        std::erase(active, nullptr);
        bool localBusy = false;
        for (auto& entry : active) {
            if (!entry->Local) continue;
            PumpLocal(*entry);
            if (!entry->Local) entry.reset();  // finished: Release closed the file
            else localBusy = true;
        }
        std::erase(active, nullptr);
        if (const CURLMcode polled = curl_multi_poll(multi, nullptr, 0, localBusy ? 0 : IdlePollMilliseconds, nullptr);
            polled != CURLM_OK) {
            FailAll(active, curl_multi_strerror(polled));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // no busy loop on a broken poll
        }
    }
    for (auto& entry : active) Release(*entry);  // every transfer was aborted before the stop
}

}  // namespace qel::engine
