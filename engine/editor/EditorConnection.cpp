/*
 * Carries Guid-named messages over one TCP socket, with everything kept in State and no thread of
 * its own. Incoming bytes go from recv through the FrameReader into the pending queue, and Poll
 * hands them on to the callback registered under each frame's id. Send encodes a frame and writes
 * it whole before it returns true. A negative fd is the one mark of being disconnected. Drop sets
 * it on failure but keeps pending, so frames read before the loss still reach their callbacks,
 * while Connect and Disconnect throw them away.
 */
#include "engine/editor/EditorConnection.h"

#include "engine/editor/FrameCodec.h"
#include "engine/editor/PlayerConnection.h"
#include "engine/editor/Socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace qel::engine {

namespace {
using Clock = std::chrono::steady_clock;

constexpr size_t ReadChunk = 64 * 1024;
// At 64 KiB a read, one call takes in at most 16 MiB, so a player that never stops sending cannot
// keep ReadAvailable from returning.
constexpr int ReadsPerCall = 256;  // then the frames read so far are dispatched

int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Never negative, because poll() takes a negative timeout as "wait forever"; the upper bound
    // of a day keeps the value within int.
    return static_cast<int>(std::clamp<long long>(left, 0, 24 * 3600 * 1000));
}

// Waits for `events` on fd until the deadline: 1 ready, 0 timed out, -1 failed (errno).
int WaitFor(int fd, short events, Clock::time_point deadline) {
    while (true) {
        pollfd entry{fd, events, 0};
        // The time left is worked out anew each round, so signals cannot stretch the wait. Errors
        // and hang-ups also count as ready; the caller learns of them from its next call on the
        // socket.
        const int ready = ::poll(&entry, 1, RemainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        return ready < 0 ? -1 : ready;
    }
}

void RequireId(const Guid& id) {
    if (id.IsEmpty()) throw std::invalid_argument("messageID is empty !");
}
}  // namespace

struct EditorConnection::State {
    int fd = -1;
    FrameReader reader;
    std::deque<Frame> pending;  // read, not yet dispatched
    std::unordered_map<Guid, Callback, GuidHash> callbacks;
    std::string lastError;
    std::vector<uint8_t> chunk = std::vector<uint8_t>(ReadChunk);

    bool Fail(std::string message) {
        lastError = std::move(message);
        return false;
    }
    // Callers build the message before this body runs, which matters because Reset clears the
    // error text and the InFrame state it is made from.
    void Drop(std::string message) {  // the connection is unusable; frames read before it stay
        CloseSocket(fd);
        reader.Reset();
        lastError = std::move(message);
    }
    // Reads what the socket has now, without waiting.
    void ReadAvailable() {
        for (int i = 0; i < ReadsPerCall && fd >= 0; ++i) {
            const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), 0);
            if (got > 0) {
                std::vector<Frame> frames;
                const auto status = reader.Feed({chunk.data(), static_cast<size_t>(got)}, frames);
                // Queued before the status is looked at: Feed may have completed frames ahead of
                // the length it refused.
                for (auto& frame : frames) pending.push_back(std::move(frame));
                if (status == FrameReader::Status::Refused) Drop("Connection closed: " + reader.Error());
                continue;
            }
            // The buffer is never empty, so 0 can only mean that the player ended the stream.
            if (got == 0) {
                Drop(reader.InFrame() ? "The player disconnected in the middle of a frame"
                                      : "The player closed the connection");
                return;
            }
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) Drop("Connection lost: " + ErrorText(errno));
            return;
        }
    }
    // Each frame leaves the queue before its callback runs, so a callback may call Poll or
    // Disconnect on this connection without a frame being handed out twice. A callback that throws
    // still counts as dispatched.
    int DispatchPending() {
        int dispatched = 0;
        while (!pending.empty()) {
            Frame frame = std::move(pending.front());
            pending.pop_front();
            const auto it = callbacks.find(frame.Id);
            if (it == callbacks.end()) continue;
            // A copy: the callback may unregister itself while it runs.
            const Callback callback = it->second;
            const MessageEventArgs args{std::move(frame.Payload), 0};
            ++dispatched;
            try {
                callback(args);
            } catch (const std::exception& e) {
                lastError = std::string("Message callback failed: ") + e.what();
            } catch (...) {
                lastError = "Message callback failed";
            }
        }
        return dispatched;
    }
};

EditorConnection::EditorConnection() : _state(std::make_unique<State>()) {}

EditorConnection::~EditorConnection() { Disconnect(); }

bool EditorConnection::Connect(uint16_t port, std::string* error, const std::string& host) {
    State& s = *_state;
    Disconnect();
    const std::string where = "Cannot connect to " + host + ":" + std::to_string(port);
    const auto fail = [&](const std::string& reason) {
        CloseSocket(s.fd);
        s.lastError = where + ": " + reason;
        if (error) *error = s.lastError;
        return false;
    };
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int code = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); code != 0)
        return fail(::gai_strerror(code));
    // One deadline for all addresses together: if the first uses up 4 of the 5 seconds, the second
    // has 1 left.
    const auto deadline = Clock::now() + ConnectTimeout;
    std::string reason = "no address";
    for (const addrinfo* address = found; address; address = address->ai_next) {
        s.fd = ::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (s.fd < 0 || !PrepareSocket(s.fd)) {
            // The error text is taken before CloseSocket, since closing can overwrite errno.
            reason = ErrorText(errno);
            CloseSocket(s.fd);
            continue;
        }
        int code = 0;
        if (::connect(s.fd, address->ai_addr, address->ai_addrlen) < 0) {
            code = errno;
            // In both cases the attempt goes on in the background, so it is waited for rather than
            // started again.
            if (code == EINPROGRESS || code == EINTR) {
                const int ready = WaitFor(s.fd, POLLOUT, deadline);
                // Writable only means that the attempt has ended. SO_ERROR then puts its outcome
                // into code: 0 when connected, otherwise an error such as ECONNREFUSED.
                socklen_t length = sizeof code;
                if (ready == 0) code = ETIMEDOUT;
                else if (ready < 0) code = errno;
                else if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &code, &length) < 0) code = errno;
            }
        }
        if (code == 0) break;
        reason = ErrorText(code);
        CloseSocket(s.fd);
    }
    ::freeaddrinfo(found);
    // Only the break leaves the loop with an open socket. This relies on CloseSocket leaving fd
    // negative after each failed address.
    if (s.fd < 0) return fail(reason);
    const int on = 1;
    (void)::setsockopt(s.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // commands go at once
    s.reader.Reset();
    s.lastError.clear();
    return true;
}

bool EditorConnection::IsConnected() const { return _state->fd >= 0; }

void EditorConnection::Disconnect() {
    CloseSocket(_state->fd);
    _state->reader.Reset();
    _state->pending.clear();
}

bool EditorConnection::Register(const Guid& messageId, Callback callback) {
    RequireId(messageId);
    // emplace never replaces: for an id already registered the first callback stays and the result
    // is false.
    return _state->callbacks.emplace(messageId, std::move(callback)).second;
}

void EditorConnection::Unregister(const Guid& messageId) { _state->callbacks.erase(messageId); }

bool EditorConnection::Send(const Guid& messageId, std::span<const uint8_t> data) {
    RequireId(messageId);
    State& s = *_state;
    if (s.fd < 0) return s.Fail("Not connected");
    // Checked before anything is written, so an oversized message leaves the connection usable;
    // EncodeFrame does not check the size itself.
    if (data.size() > PlayerConnection::MaxMessageBytes)
        return s.Fail("Message of " + std::to_string(data.size()) + " bytes exceeds the limit of " +
                      std::to_string(PlayerConnection::MaxMessageBytes) + " bytes");
    const auto frame = EncodeFrame(messageId, data);
    const auto deadline = Clock::now() + SendTimeout;
    size_t written = 0;
    // The socket may take only part of the frame, so each round sends on from written.
    while (written < frame.size()) {
        const ssize_t sent = ::send(s.fd, frame.data() + written, frame.size() - written, SocketSendFlags());
        if (sent > 0) {
            written += static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int ready = WaitFor(s.fd, POLLOUT, deadline);
            if (ready > 0) continue;
            s.Drop(ready == 0 ? "Send timed out: the player does not read" : "Connection lost: " + ErrorText(errno));
            return false;
        }
        // A send that returns 0 sets no errno, so EPIPE stands in for it.
        s.Drop("Connection lost: " + ErrorText(sent < 0 ? errno : EPIPE));
        return false;
    }
    return true;
}

int EditorConnection::Poll(std::chrono::milliseconds timeout) {
    State& s = *_state;
    const auto deadline = Clock::now() + timeout;
    int dispatched = 0;
    // Even with a timeout of 0 the first round asks the socket once, so Poll(0) collects what has
    // already arrived. A round that read only frames without a callback dispatches nothing and
    // goes back to waiting for the time that is left.
    for (bool first = true;; first = false) {
        dispatched += s.DispatchPending();
        // Comes after the dispatch, so the last frames before a Drop are handed out first; it also
        // ends the call when a callback has disconnected.
        if (s.fd < 0) return dispatched;
        if (dispatched > 0) {
            // Whatever else is already in goes in the same call.
            s.ReadAvailable();
            return dispatched + s.DispatchPending();
        }
        // Past the deadline only the first look is taken, so a stream of
        // frames nobody listens to cannot hold the caller.
        if (!first && Clock::now() >= deadline) return 0;
        const int ready = WaitFor(s.fd, POLLIN, deadline);
        if (ready < 0) {
            s.Drop("Connection lost: " + ErrorText(errno));
            continue;
        }
        if (ready == 0) return 0;
        s.ReadAvailable();
    }
}

const std::string& EditorConnection::LastError() const { return _state->lastError; }

}  // namespace qel::engine
