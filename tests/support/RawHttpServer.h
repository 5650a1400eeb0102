#pragma once
// A tiny HTTP server on 127.0.0.1 that answers with raw bytes, for the
// faults a well-behaved server library will not produce: bytes after the
// body on a kept-alive connection, malformed or huge status lines, a 206
// nobody asked for. Each request's head goes to the responder, which
// returns the bytes to send (in parts, sent 50 ms apart) and whether to
// close the connection afterwards.
//
// Runs its own accept thread and one thread per connection; every public
// call is safe from the test's thread. Stops when destroyed.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qel::test {

struct RawReply {
    std::vector<std::string> Parts;  // sent in order, 50 ms apart
    bool Close = false;              // close the connection after the reply
};

class RawHttpServer {
public:
    // requestOnConnection counts the requests of one connection from 1.
    using Responder = std::function<RawReply(int requestOnConnection, const std::string& requestHead)>;

    explicit RawHttpServer(Responder responder);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    std::string Url(const std::string& path) const;  // "http://127.0.0.1:PORT/path"
    int Connections() const { return _connections.load(); }
    std::vector<std::string> RequestHeads() const;

private:
    void Accept();
    void Serve(int socket);

    Responder _responder;
    int _listener = -1;
    int _port = 0;
    std::atomic<bool> _stopping{false};
    std::atomic<int> _connections{0};
    mutable std::mutex _mutex;  // guards the three below
    std::vector<std::string> _heads;
    std::vector<int> _sockets;
    std::vector<std::thread> _workers;
    std::thread _acceptor;
};

}  // namespace qel::test
