#pragma once
// A read-only HTTP server over one folder for local use (the demo, a
// developer's machine): GET and HEAD of the folder's files, single byte
// ranges ("bytes=S-", "bytes=S-E") answered 206, an unsatisfiable range
// 416, anything missing 404, no directory listing, and any path that is
// not a plain relative name or that resolves outside the folder refused.
// Loopback unless told otherwise; an optional rate limit per response lets
// a download be watched and interrupted.
//
// Owns its listener thread and httplib's workers; Start, Stop and the
// accessors are for the owner's thread. Stop ends throttled responses early.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace qel::tools {

class StaticContentServer {
public:
    struct Options {
        std::string Root;                // served folder; must exist
        std::string Host = "127.0.0.1";  // address bound
        int Port = 0;                    // 0: a free port
        uint64_t BytesPerSecond = 0;     // per response; 0: unthrottled
    };

    // Binds at once; throws std::runtime_error when the folder is missing
    // or the address cannot be bound.
    explicit StaticContentServer(Options options);
    ~StaticContentServer();
    StaticContentServer(const StaticContentServer&) = delete;
    StaticContentServer& operator=(const StaticContentServer&) = delete;

    // --- Running ---
    void Start();  // accepts on a thread of its own
    void Stop();   // idempotent; returns once the listener has ended

    // --- Where ---
    int Port() const { return _port; }
    std::string BaseUrl() const;  // "http://HOST:PORT"

private:
    void Serve(const httplib::Request& request, httplib::Response& response) const;

    Options _options;
    std::string _root;  // the folder, resolved, for the containment check
    std::unique_ptr<httplib::Server> _server;
    int _port = 0;
    std::thread _listener;
    std::shared_ptr<std::atomic<bool>> _stopping = std::make_shared<std::atomic<bool>>(false);  // read by responses
};

}  // namespace qel::tools
