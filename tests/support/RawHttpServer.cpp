/*
 * Listens on a loopback port picked by the kernel, cuts incoming bytes into request heads and
 * sends back whatever the responder returns. The accept thread starts a Serve thread per
 * connection and records its socket and thread under the mutex; Serve stores a head before it asks
 * the responder, so a request is on record by the time its reply goes out. Destruction ends the
 * accept thread first, so no new worker can appear, then shuts the live sockets down and joins the
 * workers.
 */
#include "tests/support/RawHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace qel::test {

RawHttpServer::RawHttpServer(Responder responder) : _responder(std::move(responder)) {
    _listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The port is still zero at bind, which lets the kernel choose a free one; getsockname then
    // writes the chosen port back into the same address.
    if (_listener < 0 || ::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(_listener, 16) != 0 || ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("raw HTTP server cannot listen on 127.0.0.1");
    _port = ntohs(address.sin_port);
    _acceptor = std::thread([this] { Accept(); });
}

RawHttpServer::~RawHttpServer() {
    _stopping = true;
    ::shutdown(_listener, SHUT_RDWR);
    _acceptor.join();
    ::close(_listener);
    // A leaving worker takes the mutex to deregister its socket, so the threads are moved out
    // under the lock and joined after it is released. Joining while holding it would deadlock.
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(_mutex);
        for (const int socket : _sockets) ::shutdown(socket, SHUT_RDWR);
        workers.swap(_workers);
    }
    for (auto& worker : workers) worker.join();
}

std::string RawHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(_port) + (path.rfind('/', 0) == 0 ? "" : "/") + path;
}

std::vector<std::string> RawHttpServer::RequestHeads() const {
    std::lock_guard lock(_mutex);
    return _heads;
}

void RawHttpServer::Accept() {
    while (!_stopping) {
        pollfd wait{_listener, POLLIN, 0};
        if (::poll(&wait, 1, 50) <= 0) continue;
        const int socket = ::accept(_listener, nullptr, nullptr);
        if (socket < 0) continue;
        ++_connections;
        std::lock_guard lock(_mutex);
        _sockets.push_back(socket);
        _workers.emplace_back([this, socket] { Serve(socket); });
    }
}

void RawHttpServer::Serve(int socket) {
    std::string buffer;
    int requests = 0;
    char chunk[4096];
    bool open = true;
    while (open && !_stopping) {
        const auto end = buffer.find("\r\n\r\n");
        if (end == std::string::npos) {
            pollfd wait{socket, POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0) continue;
            const ssize_t got = ::recv(socket, chunk, sizeof(chunk), 0);
            if (got <= 0) break;
            buffer.append(chunk, static_cast<size_t>(got));
            continue;
        }
        const std::string head = buffer.substr(0, end);
        buffer.erase(0, end + 4);
        {
            std::lock_guard lock(_mutex);
            _heads.push_back(head);
        }
        const RawReply reply = _responder(++requests, head);
        for (size_t i = 0; i < reply.Parts.size() && open; ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const std::string& part = reply.Parts[i];
            size_t sent = 0;
            while (sent < part.size()) {
                // With MSG_NOSIGNAL a client that hung up gives an error here instead of a SIGPIPE
                // that would end the test process.
                const ssize_t n = ::send(socket, part.data() + sent, part.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) {
                    open = false;
                    break;
                }
                sent += static_cast<size_t>(n);
            }
        }
        if (reply.Close) break;
    }
    ::shutdown(socket, SHUT_RDWR);
    // Deregistering and closing share one lock, so the destructor cannot shut down a descriptor
    // number that was already closed and reused.
    std::lock_guard lock(_mutex);
    std::erase(_sockets, socket);
    ::close(socket);
}

}  // namespace qel::test
