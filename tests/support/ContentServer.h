#pragma once
// An in-process HTTP content server for tests: serves a folder on
// 127.0.0.1 at a free port, answers "Range: bytes=S-" and "bytes=S-E" with
// 206 and Content-Range, logs every request with its headers, counts the
// requests it serves at the same time (each open transfer holds one
// connection), and plays per-path, per-attempt fault scripts. Start two to
// act as main and fallback host.
//
// Runs its own listener and worker threads; every public call is safe from
// the test's thread. Stalls and throttles end early when the server stops.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace qel::test {

struct ContentFault {
    enum class Kind {
        Status,
        DropAfter,
        Stall,
        WrongContentLength,
        FlipByte,
        IgnoreRange,
        Throttle,
        Redirect,
        Endless,
        Trickle,
        HugeHeader,
        WrongContentRange,
        Pad
    };
    Kind What = Kind::Status;
    int StatusCode = 0;                     // Status, Redirect, Endless
    std::string Body;                       // Status; Redirect: the Location
    uint64_t Bytes = 0;                     // DropAfter: bytes sent before closing; Stall: bytes before the pause;
                                            // FlipByte: file offset of the byte; Throttle: bytes per second;
                                            // HugeHeader: size of one extra header line;
                                            // Pad: bytes sent (and announced) after the file's end
    int64_t LengthDelta = 0;                // WrongContentLength: announced minus sent;
                                            // WrongContentRange: served start minus the start asked for
    std::chrono::milliseconds Duration{0};  // Stall; Trickle: the pause before each single byte

    static ContentFault Status(int code, std::string body = {}) {
        return {Kind::Status, code, std::move(body), 0, 0, {}};
    }
    static ContentFault DropAfter(uint64_t bytes) { return {Kind::DropAfter, 0, {}, bytes, 0, {}}; }
    static ContentFault Stall(std::chrono::milliseconds duration, uint64_t afterBytes = 0) {
        return {Kind::Stall, 0, {}, afterBytes, 0, duration};
    }
    static ContentFault WrongContentLength(int64_t delta) { return {Kind::WrongContentLength, 0, {}, 0, delta, {}}; }
    static ContentFault FlipByte(uint64_t offset) { return {Kind::FlipByte, 0, {}, offset, 0, {}}; }
    static ContentFault IgnoreRange() { return {Kind::IgnoreRange, 0, {}, 0, 0, {}}; }
    static ContentFault Throttle(uint64_t bytesPerSecond) { return {Kind::Throttle, 0, {}, bytesPerSecond, 0, {}}; }
    static ContentFault Redirect(int code, std::string location) {
        return {Kind::Redirect, code, std::move(location), 0, 0, {}};
    }
    // A body without length that never ends (bounded at 1 GiB so that a
    // broken client cannot keep the server busy), under any status.
    static ContentFault Endless(int code = 200) { return {Kind::Endless, code, {}, 0, 0, {}}; }
    static ContentFault Trickle(std::chrono::milliseconds perByte) { return {Kind::Trickle, 0, {}, 0, 0, perByte}; }
    static ContentFault HugeHeader(uint64_t bytes) { return {Kind::HugeHeader, 0, {}, bytes, 0, {}}; }
    // A 206 whose Content-Range (and body) starts `shift` bytes off the
    // start asked for, from 0 when no Range was sent.
    static ContentFault WrongContentRange(int64_t shift) { return {Kind::WrongContentRange, 0, {}, 0, shift, {}}; }
    // A body longer than the file, its length announced honestly.
    static ContentFault Pad(uint64_t bytes) { return {Kind::Pad, 0, {}, bytes, 0, {}}; }
};

struct ContentRequest {
    std::string Method;
    std::string Path;  // without the query
    std::string Query;
    std::multimap<std::string, std::string> Headers;
    int Attempt = 0;  // 1 for the first request of this path
    int Status = 0;   // the status answered

    std::string Header(const std::string& name) const;
};

class ContentServer {
public:
    explicit ContentServer(std::string root);
    ~ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    // --- Address ---
    int Port() const { return _port; }
    std::string BaseUrl() const;                     // "http://127.0.0.1:PORT"
    std::string Url(const std::string& path) const;  // path with or without the leading '/'

    // --- Faults ---
    // attempt counts the requests of one path from 1; 0 applies to every attempt.
    void AddFault(const std::string& path, int attempt, ContentFault fault);
    void ClearFaults();

    // --- Observations ---
    std::vector<ContentRequest> Requests() const;
    std::vector<ContentRequest> Requests(const std::string& path) const;
    int CurrentConnections() const { return _current.load(); }
    int MaxConcurrentConnections() const { return _max.load(); }

    void Stop();

private:
    void Serve(const httplib::Request& request, httplib::Response& response);
    bool Sleep(std::chrono::milliseconds duration) const;  // false when stopped meanwhile

    std::string _root;
    std::unique_ptr<httplib::Server> _server;
    std::thread _listener;
    int _port = 0;
    std::atomic<bool> _stopping{false};
    std::atomic<int> _current{0};
    std::atomic<int> _max{0};
    mutable std::mutex _mutex;  // guards the three below
    std::map<std::pair<std::string, int>, std::vector<ContentFault>> _faults;
    std::map<std::string, int> _attempts;  // per path
    std::vector<ContentRequest> _log;
};

}  // namespace qel::test
