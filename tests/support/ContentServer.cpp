/*
 * Runs an HTTP server on the loopback address that serves files under a root folder and spoils
 * chosen responses on request. A listener thread accepts connections and httplib's workers run
 * Serve, which numbers the request per path, collects the faults for that number, logs the request
 * and sets up the response. Redirect, endless and status faults answer at once; the others alter
 * the range, the bytes, the headers or the pace of a normal file response. One mutex guards the
 * faults, attempt counts and log, while the stop flag ends sleeping and streaming handlers early.
 */
#include "tests/support/ContentServer.h"

#include <httplib.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace qel::test {

namespace {

// Upper bound for a single write; the endless body looks at the stop flag between writes of this
// size.
constexpr size_t WriteChunk = 64 * 1024;

// Compares whole segments, so "/a/../b" matches but "/a..b" does not. With no further slash, end
// becomes path.size() and the next start lies past it, which ends the loop.
bool HasParentSegment(const std::string& path) {
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (path.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

// "bytes=S-" or "bytes=S-E"; false for anything else (served whole).
bool ParseRange(const std::string& header, uint64_t size, uint64_t& first, uint64_t& last) {
    if (header.rfind("bytes=", 0) != 0 || header.find(',') != std::string::npos) return false;
    const std::string bounds = header.substr(6);
    const auto dash = bounds.find('-');
    // A dash at position 0 is the suffix form, such as "bytes=-500", and is refused.
    if (dash == std::string::npos || dash == 0) return false;
    try {
        first = std::stoull(bounds.substr(0, dash));
        // An open end runs to the last byte: "bytes=100-" on 500 bytes gives 100 to 499. The
        // caller must pass a size above zero, or size - 1 wraps. Text that is no number, or too
        // large a one, throws and is turned into false.
        last = dash + 1 < bounds.size() ? std::stoull(bounds.substr(dash + 1)) : size - 1;
    } catch (...) {
        return false;
    }
    // An end past the file is cut back, so "bytes=400-999" on 500 bytes gives 400 to 499. A start
    // past the end is refused: "bytes=500-" leaves first at 500 and last at 499.
    if (last >= size) last = size - 1;
    return first <= last && first < size;
}

}  // namespace

// Header names match without regard to case. A missing header and one with an empty value both
// give an empty string.
std::string ContentRequest::Header(const std::string& name) const {
    for (const auto& [key, value] : Headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    return {};
}

ContentServer::ContentServer(std::string root) : _root(std::move(root)), _server(std::make_unique<httplib::Server>()) {
    // Enough workers that concurrent clients are never queued behind each other.
    _server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    // One request per connection: a kept-alive idle connection would hold
    // stop() for the keep-alive timeout, and a connection count then equals
    // the count of requests in flight.
    _server->set_keep_alive_max_count(1);
    _server->Get(R"(/.*)",
                 [this](const httplib::Request& request, httplib::Response& response) { Serve(request, response); });
    // Binding happens before the thread starts, so the port is known and a failure can be thrown
    // from the constructor.
    _port = _server->bind_to_any_port("127.0.0.1");
    if (_port <= 0) throw std::runtime_error("content server cannot bind to 127.0.0.1");
    _listener = std::thread([this] { _server->listen_after_bind(); });
    // Bounded wait for the listener thread to start accepting.
    for (int i = 0; i < 5000 && !_server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ContentServer::~ContentServer() { Stop(); }

// The exchange lets one caller through, so the destructor may follow an explicit Stop. The flag is
// set before stop() so that handlers inside Sleep give up soon; otherwise the join would wait out
// their stalls.
void ContentServer::Stop() {
    if (_stopping.exchange(true)) return;
    _server->stop();
    if (_listener.joinable()) _listener.join();
}

std::string ContentServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(_port); }

std::string ContentServer::Url(const std::string& path) const {
    return BaseUrl() + (path.rfind('/', 0) == 0 ? "" : "/") + path;
}

// Attempt 0 applies to every request for the path; other numbers match that one request, counted
// from 1. Faults added under the same key pile up in order.
void ContentServer::AddFault(const std::string& path, int attempt, ContentFault fault) {
    std::lock_guard lock(_mutex);
    _faults[{path.rfind('/', 0) == 0 ? path : "/" + path, attempt}].push_back(std::move(fault));
}

// Attempt counts and the log stay: after three requests for a path, its next one is still attempt
// 4.
void ContentServer::ClearFaults() {
    std::lock_guard lock(_mutex);
    _faults.clear();
}

std::vector<ContentRequest> ContentServer::Requests() const {
    std::lock_guard lock(_mutex);
    return _log;
}

std::vector<ContentRequest> ContentServer::Requests(const std::string& path) const {
    const std::string key = path.rfind('/', 0) == 0 ? path : "/" + path;
    std::vector<ContentRequest> result;
    std::lock_guard lock(_mutex);
    std::copy_if(_log.begin(), _log.end(), std::back_inserter(result),
                 [&](const ContentRequest& r) { return r.Path == key; });
    return result;
}

// Sleeps in 5 ms slices so that a stop cuts a long wait short. False means the server is stopping
// and the caller should end its response.
bool ContentServer::Sleep(std::chrono::milliseconds duration) const {
    const auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until) {
        if (_stopping.load()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !_stopping.load();
}

void ContentServer::Serve(const httplib::Request& request, httplib::Response& response) {
    ContentRequest record;
    record.Method = request.method;
    record.Path = request.path;
    // Rebuilt from the parsed parameters, which httplib keeps sorted by key, so "b=2&a=1" is
    // recorded as "a=1&b=2".
    for (const auto& [key, value] : request.params)
        record.Query += (record.Query.empty() ? "" : "&") + key + "=" + value;
    record.Headers.insert(request.headers.begin(), request.headers.end());
    std::vector<ContentFault> faults;
    {
        std::lock_guard lock(_mutex);
        // Counting and fault lookup share one lock, so concurrent requests for a path get
        // different numbers.
        record.Attempt = ++_attempts[record.Path];
        // Faults for every attempt come before those for this one. has() finds the first of a
        // kind, while the loop that reads the pacing values lets the last one win.
        for (const int key : {0, record.Attempt}) {
            const auto it = _faults.find({record.Path, key});
            if (it != _faults.end()) faults.insert(faults.end(), it->second.begin(), it->second.end());
        }
    }
    auto has = [&](ContentFault::Kind kind) {
        return std::find_if(faults.begin(), faults.end(), [&](const ContentFault& f) { return f.What == kind; });
    };
    // Called once per request, before the body goes out, so a logged request may still be
    // streaming.
    auto log = [&](int status) {
        record.Status = status;
        std::lock_guard lock(_mutex);
        _log.push_back(record);
    };

    // These three kinds are settled before the disk is touched, so their paths need no file. For a
    // redirect, Body holds the target location.
    if (const auto redirect = has(ContentFault::Kind::Redirect); redirect != faults.end()) {
        response.status = redirect->StatusCode;
        response.set_header("Location", redirect->Body);
        response.set_content("moved", "text/plain");
        log(redirect->StatusCode);
        return;
    }
    if (const auto endless = has(ContentFault::Kind::Endless); endless != faults.end()) {
        response.status = endless->StatusCode;
        log(endless->StatusCode);
        // Chunked, so the client is told no length. The body ends after 1 GiB, on a stop, or when
        // a write fails.
        response.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
            const std::string chunk(WriteChunk, 'e');
            for (uint64_t sent = 0; sent < (uint64_t{1} << 30) && !_stopping.load(); sent += chunk.size())
                if (!sink.write(chunk.data(), chunk.size())) return false;
            sink.done();
            return true;
        });
        return;
    }
    if (const auto status = has(ContentFault::Kind::Status); status != faults.end()) {
        response.status = status->StatusCode;
        response.set_content(status->Body, "text/plain");
        log(status->StatusCode);
        return;
    }
    // Shared because the content provider reads it after Serve has returned.
    auto content = std::make_shared<std::string>();
    if (HasParentSegment(record.Path)) {
        response.status = 403;
        response.set_content("Forbidden", "text/plain");
        log(403);
        return;
    }
    {
        std::ifstream in(_root + record.Path, std::ios::binary);
        if (!in || record.Path.back() == '/') {
            response.status = 404;
            response.set_content("Not Found", "text/plain");
            log(404);
            return;
        }
        content->assign(std::istreambuf_iterator<char>(in), {});
    }

    uint64_t first = 0, last = content->empty() ? 0 : content->size() - 1;
    bool partial = false;
    const std::string range = request.get_header_value("Range");
    // An ignored range falls through to a whole 200 response. So does an empty file, which keeps
    // size - 1 from wrapping in ParseRange.
    if (!range.empty() && has(ContentFault::Kind::IgnoreRange) == faults.end() && !content->empty()) {
        // Whatever ParseRange refuses ends here, a list of ranges as much as a start past the end.
        if (!ParseRange(range, content->size(), first, last)) {
            response.status = 416;
            response.set_header("Content-Range", "bytes */" + std::to_string(content->size()));
            log(416);
            return;
        }
        partial = true;
    }
    // Moves the start by LengthDelta and sends to the file's end, as a 206 even if no range was
    // asked for. With 100 bytes, "bytes=40-" and a delta of -10, the response is 30 to 99; header
    // and body agree with each other but not with the request.
    if (const auto shifted = has(ContentFault::Kind::WrongContentRange); shifted != faults.end() && !content->empty()) {
        const int64_t start = static_cast<int64_t>(partial ? first : 0) + shifted->LengthDelta;
        first = static_cast<uint64_t>(std::clamp<int64_t>(start, 0, static_cast<int64_t>(content->size()) - 1));
        last = content->size() - 1;
        partial = true;
    }
    // Offsets count from the start of the file, not of the range, and those past the end are
    // skipped. Runs before padding, so the size tested is the file's own. Only the copy in memory
    // changes.
    for (const auto& fault : faults)
        if (fault.What == ContentFault::Kind::FlipByte && fault.Bytes < content->size())
            (*content)[fault.Bytes] ^= 0x01;
    // Padding goes after the file's end, so it lands in any range that reaches it.
    for (const auto& fault : faults)
        if (fault.What == ContentFault::Kind::Pad) {
            content->append(fault.Bytes, 'p');
            // Extends the range only if it reached the old end: padding 100 bytes by 10 moves last
            // from 99 to 109, but a last of 49 stays.
            if (last + 1 + fault.Bytes == content->size()) last = content->size() - 1;
        }

    const uint64_t sendLength = content->empty() ? 0 : last - first + 1;
    // Signed, so a negative delta can take it below zero; the header then says 0.
    int64_t announced = static_cast<int64_t>(sendLength);
    // UINT64_MAX stands for "no such fault" in both limits.
    uint64_t dropAfter = UINT64_MAX, stallAfter = UINT64_MAX, bytesPerSecond = 0;
    std::chrono::milliseconds stall{0}, trickle{0};
    for (const auto& fault : faults) {
        if (fault.What == ContentFault::Kind::WrongContentLength) announced += fault.LengthDelta;
        if (fault.What == ContentFault::Kind::DropAfter) dropAfter = fault.Bytes;
        if (fault.What == ContentFault::Kind::Stall) stallAfter = fault.Bytes, stall = fault.Duration;
        if (fault.What == ContentFault::Kind::Throttle) bytesPerSecond = fault.Bytes;
        if (fault.What == ContentFault::Kind::Trickle) trickle = fault.Duration;
        if (fault.What == ContentFault::Kind::HugeHeader)
            response.set_header("X-Filler", std::string(fault.Bytes, 'h'));
    }
    // Ending the provider with false makes httplib close the connection, so a client promised more
    // bytes sees the end instead of waiting.
    const bool closeAfter = dropAfter != UINT64_MAX || announced != static_cast<int64_t>(sendLength);

    response.status = partial ? 206 : 200;
    if (partial)
        response.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                                 std::to_string(content->size()));
    response.set_header("Accept-Ranges", "bytes");
    // The length is ours to set (and to get wrong on purpose): the provider
    // without a length leaves both the header and the bytes to us.
    response.set_header("Content-Length", std::to_string(std::max<int64_t>(announced, 0)));
    log(response.status);

    // Counts file responses in flight until the release callback lowers it again; early replies
    // are not counted. The loop raises the peak: if another thread stores a higher value first,
    // the failed exchange reloads seen and the loop ends.
    const int now = ++_current;
    for (int seen = _max.load(); now > seen && !_max.compare_exchange_weak(seen, now);) {}
    // One call sends the whole body, so the offset argument is unused and sent keeps the position.
    // Captures are copies because Serve's locals are gone by then.
    response.set_content_provider(
        "application/octet-stream",
        [this, content, first, sendLength, dropAfter, stallAfter, stall, bytesPerSecond, trickle, closeAfter](
            size_t, httplib::DataSink& sink) {
            uint64_t sent = 0;
            bool stalled = false;
            const uint64_t limit = std::min(sendLength, dropAfter);
            while (sent < limit) {
                if (!stalled && sent >= stallAfter) {
                    stalled = true;
                    if (!Sleep(stall)) return false;
                }
                uint64_t step = std::min<uint64_t>(WriteChunk, limit - sent);
                // Shortens the step so that the stall falls on its exact byte: for 100000, the
                // writes are 65536 and 34464 bytes, then the pause.
                if (!stalled && stallAfter > sent) step = std::min(step, stallAfter - sent);
                if (trickle.count() > 0) {
                    step = 1;
                    if (!Sleep(trickle)) return false;
                }
                if (bytesPerSecond > 0) {
                    // Twenty steps a second: 100000 bytes per second gives 5000 bytes every 50 ms.
                    // The minimum of 1 keeps the loop moving at tiny rates.
                    step = std::min<uint64_t>(step, std::max<uint64_t>(bytesPerSecond / 20, 1));
                    if (!Sleep(std::chrono::milliseconds(50))) return false;
                }
                if (!sink.write(content->data() + first + sent, static_cast<size_t>(step))) return false;
                sent += step;
            }
            // Covers a stall placed right at the end, where the loop exits before pausing: the
            // client has its bytes, but the response stays open.
            if (!stalled && stallAfter != UINT64_MAX && sent >= stallAfter && !Sleep(stall)) return false;
            if (closeAfter) return false;  // the connection cannot be reused after a lie
            sink.done();
            return true;
        },
        [this](bool) { --_current; });
}

}  // namespace qel::test
