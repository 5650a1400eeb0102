#include "engine/net/NetworkThread.h"

#include "engine/net/ContentRange.h"
#include "engine/net/DownloadHandler.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace qel::engine {

namespace {
constexpr size_t LocalChunkBytes = 1 << 20;
constexpr long ReceiveBufferBytes = 512 * 1024;
constexpr int IdlePollMilliseconds = 1000;
}  // namespace

struct NetworkThread::Active {
    std::shared_ptr<WebTransfer> Transfer;  // keeps the transfer and its handler alive while it runs
    CURL* Easy = nullptr;
    curl_slist* HeaderList = nullptr;
    std::FILE* Local = nullptr;
    bool Responded = false;  // the handler has seen the response (or the body is being dropped)
    bool DropBody = false;   // error status: the body is not data
    bool HandlerFailed = false;
    std::string HandlerError;
    std::string StatusLine;  // last "HTTP/..." line
    int64_t ContentRangeStart = -1;
    bool RangeRequested = false;
    char ErrorBuffer[CURL_ERROR_SIZE] = {};

    ~Active() {
        if (HeaderList) curl_slist_free_all(HeaderList);
        if (Local) std::fclose(Local);
    }

    // The first byte of a response: accept it or drop the body.
    bool Respond(int64_t code, int64_t contentLength) {
        Responded = true;
        Transfer->ResponseCode.store(code, std::memory_order_relaxed);
        if (code >= 400) {
            DropBody = true;
            return true;
        }
        Transfer->ExpectedBytes.store(contentLength, std::memory_order_relaxed);
        WebResponseInfo info{code, contentLength, RangeRequested, code == 206 ? ContentRangeStart : -1};
        if (!Transfer->Handler->OnResponse(info, HandlerError)) {
            HandlerFailed = true;
            return false;
        }
        return true;
    }

    bool Deliver(const uint8_t* data, size_t size) {
        if (DropBody) return true;
        if (!Transfer->Handler->OnData({data, size}, HandlerError)) {
            HandlerFailed = true;
            return false;
        }
        Transfer->DownloadedBytes.fetch_add(size, std::memory_order_relaxed);
        return true;
    }
};

namespace {

size_t OnCurlWrite(char* data, size_t size, size_t count, void* user) {
    auto& active = *static_cast<NetworkThread::Active*>(user);
    const size_t length = size * count;
    if (active.Transfer->AbortRequested.load(std::memory_order_relaxed)) return 0;
    if (!active.Responded) {
        long code = 0;
        curl_off_t contentLength = -1;
        curl_easy_getinfo(active.Easy, CURLINFO_RESPONSE_CODE, &code);
        curl_easy_getinfo(active.Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &contentLength);
        if (!active.Respond(code, contentLength)) return 0;
    }
    return active.Deliver(reinterpret_cast<const uint8_t*>(data), length) ? length : 0;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.data(), prefix, n) == 0;
}

size_t OnCurlHeader(char* data, size_t size, size_t count, void* user) {
    auto& active = *static_cast<NetworkThread::Active*>(user);
    const size_t length = size * count;
    std::string line(data, length);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (StartsWithNoCase(line, "HTTP/")) {
        // A new response (after a redirect or a 100): forget the last one's headers.
        active.StatusLine = line;
        active.ContentRangeStart = -1;
    } else if (StartsWithNoCase(line, "Content-Range:")) {
        active.ContentRangeStart = ParseContentRangeStart(std::string_view(line).substr(14));
    }
    return length;
}

std::string ErrorText(int curlCode, const char* buffer) {
    switch (curlCode) {
        case CURLE_OPERATION_TIMEDOUT: return "Request timeout";
        case CURLE_COULDNT_RESOLVE_HOST: return "Cannot resolve destination host";
        case CURLE_COULDNT_CONNECT: return "Cannot connect to destination host";
        case CURLE_GOT_NOTHING: return "Received no data in response";
        default: break;
    }
    if (buffer && buffer[0]) return buffer;
    return curl_easy_strerror(static_cast<CURLcode>(curlCode));
}

}  // namespace

NetworkThread& NetworkThread::Instance() {
    static NetworkThread instance;
    return instance;
}

NetworkThread::NetworkThread() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    _multi = curl_multi_init();
    _thread = std::thread([this] { Run(); });
}

NetworkThread::~NetworkThread() {
    {
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    Wake();
    _thread.join();
    curl_multi_cleanup(static_cast<CURLM*>(_multi));
    curl_global_cleanup();
}

void NetworkThread::Wake() { curl_multi_wakeup(static_cast<CURLM*>(_multi)); }

void NetworkThread::Submit(std::shared_ptr<WebTransfer> transfer) {
    {
        std::lock_guard lock(_mutex);
        _pending.push_back(std::move(transfer));
    }
    Wake();
}

void NetworkThread::AbortAndWait(const std::shared_ptr<WebTransfer>& transfer) {
    if (transfer->Done.load(std::memory_order_acquire)) return;
    transfer->AbortRequested.store(true);
    Wake();
    std::unique_lock lock(_mutex);
    _doneSignal.wait(lock, [&] { return transfer->Done.load(std::memory_order_acquire); });
}

void NetworkThread::Publish(WebTransfer& transfer) {
    // This thread is done with the handler; letting go first means the
    // handler is always destroyed on the main thread, which holds it too.
    transfer.Handler.reset();
    transfer.Done.store(true, std::memory_order_release);
    // Taking the lock orders the signal after a waiter's predicate check.
    std::lock_guard lock(_mutex);
    _doneSignal.notify_all();
}

void NetworkThread::Start(std::unique_ptr<Active>& active) {
    WebTransfer& transfer = *active->Transfer;
    if (!transfer.LocalPath.empty()) {
        active->Local = std::fopen(transfer.LocalPath.c_str(), "rb");
        if (!active->Local) {
            transfer.Result = WebRequestResult::ConnectionError;
            transfer.Error = "Cannot open file : " + transfer.LocalPath;
            active->Transfer->Handler->OnComplete(false, active->HandlerError);
            Publish(transfer);
            active.reset();
        }
        return;
    }
    CURL* easy = curl_easy_init();
    active->Easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, transfer.Url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, active.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnCurlWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, active.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnCurlHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, active.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, active->ErrorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    // A server's redirect must not turn a download into a read of local files.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, ReceiveBufferBytes);
    if (transfer.TimeoutSeconds > 0)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(transfer.TimeoutSeconds));
    for (const auto& [name, value] : transfer.Headers) {
        active->HeaderList = curl_slist_append(active->HeaderList, (name + ": " + value).c_str());
        if (strcasecmp(name.c_str(), "Range") == 0) active->RangeRequested = true;
    }
    if (active->HeaderList) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, active->HeaderList);
    curl_multi_add_handle(static_cast<CURLM*>(_multi), easy);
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

void NetworkThread::Finish(Active& active, int curlCode) {
    WebTransfer& transfer = *active.Transfer;
    // An abort that met the transfer inside curl (the write callback refused
    // the bytes) or just before its end is still an abort: the handler must
    // get OnAbort, so remove-on-abort holds, and the caller its abort text.
    if (transfer.AbortRequested.load()) {
        FinishAborted(active);
        return;
    }
    DownloadHandler& handler = *transfer.Handler;
    if (active.Easy) {
        long code = 0;
        curl_easy_getinfo(active.Easy, CURLINFO_RESPONSE_CODE, &code);
        transfer.ResponseCode.store(code, std::memory_order_relaxed);
        curl_multi_remove_handle(static_cast<CURLM*>(_multi), active.Easy);
        curl_easy_cleanup(active.Easy);
        active.Easy = nullptr;
    }
    const int64_t code = transfer.ResponseCode.load(std::memory_order_relaxed);
    const bool httpError = code >= 400;
    // A good response without a body still reaches the handler (an empty file is a result).
    if (curlCode == CURLE_OK && !httpError && !active.Responded) active.Respond(code, 0);
    const bool success = curlCode == CURLE_OK && !httpError && !active.HandlerFailed;
    std::string completeError;
    const bool completed = handler.OnComplete(success, completeError);

    if (active.HandlerFailed) {
        transfer.Result = WebRequestResult::DataProcessingError;
        transfer.Error = active.HandlerError;
    } else if (curlCode != CURLE_OK) {
        transfer.Result = WebRequestResult::ConnectionError;
        transfer.Error = ErrorText(curlCode, active.ErrorBuffer);
    } else if (httpError) {
        transfer.Result = WebRequestResult::ProtocolError;
        transfer.Error = active.StatusLine.empty() ? "HTTP/1.1 " + std::to_string(code) : active.StatusLine;
    } else if (!completed) {
        transfer.Result = WebRequestResult::DataProcessingError;
        transfer.Error = completeError;
    } else {
        transfer.Result = WebRequestResult::Success;
    }
    Publish(transfer);
}

void NetworkThread::FinishAborted(Active& active) {
    WebTransfer& transfer = *active.Transfer;
    if (active.Easy) {
        curl_multi_remove_handle(static_cast<CURLM*>(_multi), active.Easy);
        curl_easy_cleanup(active.Easy);
        active.Easy = nullptr;
    }
    if (active.Local) {
        std::fclose(active.Local);
        active.Local = nullptr;
    }
    transfer.Handler->OnAbort();
    transfer.Result = WebRequestResult::ConnectionError;
    transfer.Error = "Request aborted";
    Publish(transfer);
}

void NetworkThread::Run() {
    CURLM* multi = static_cast<CURLM*>(_multi);
    std::vector<std::unique_ptr<Active>> active;
    std::vector<std::shared_ptr<WebTransfer>> taken;
    bool stop = false;
    while (!stop) {
        {
            std::lock_guard lock(_mutex);
            taken.swap(_pending);
            stop = _stop;
        }
        for (auto& transfer : taken) {
            auto entry = std::make_unique<Active>();
            entry->Transfer = std::move(transfer);
            if (entry->Transfer->AbortRequested.load()) {
                FinishAborted(*entry);
                continue;
            }
            Start(entry);
            if (entry) active.push_back(std::move(entry));
        }
        taken.clear();

        for (auto& entry : active)
            if (stop || entry->Transfer->AbortRequested.load()) {
                FinishAborted(*entry);
                entry.reset();
            }
        std::erase(active, nullptr);

        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            Active* owner = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
            const CURLcode result = message->data.result;  // read before the handle goes
            Finish(*owner, result);
            for (auto& entry : active)
                if (entry.get() == owner) entry.reset();
        }
        bool localBusy = false;
        for (auto& entry : active) {
            if (!entry || !entry->Local) continue;
            PumpLocal(*entry);
            if (entry->Transfer->Done.load()) entry.reset();
            else localBusy = true;
        }
        std::erase(active, nullptr);
        if (!stop) curl_multi_poll(multi, nullptr, 0, localBusy ? 0 : IdlePollMilliseconds, nullptr);
    }
}

}  // namespace qel::engine
