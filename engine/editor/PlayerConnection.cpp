#include "engine/editor/PlayerConnection.h"

#include "engine/editor/FrameCodec.h"
#include "engine/editor/Socket.h"
#include "engine/runtime/Log.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qel::engine {

namespace {
constexpr size_t ReadChunk = 64 * 1024;
constexpr int ReadsPerRound = 16;  // then writes and the stop flag get their turn
constexpr size_t MaxNotes = 64;    // a local process that reconnects in a loop cannot grow them

struct Outgoing {
    Guid Id;
    std::vector<uint8_t> Bytes;  // the whole frame
    size_t PayloadBytes = 0;
};

void RequireId(const Guid& id) {
    if (id.IsEmpty()) throw std::invalid_argument("messageID is empty !");
}
}  // namespace

struct PlayerConnection::State {
    // --- Main thread ---
    std::unordered_map<Guid, Callback, GuidHash> callbacks;
    uint16_t port = 0;
    bool dispatching = false;
    std::thread thread;
    // Opened by Listen before the thread starts, closed by Close after the
    // join; in between only the I/O thread uses the first two.
    int listenFd = -1;
    int wakeRead = -1;   // the I/O thread waits on it
    int wakeWrite = -1;  // the main thread writes a byte to it

    // --- Shared with the I/O thread, under mutex ---
    mutable std::mutex mutex;
    bool stop = false;
    bool connected = false;
    std::deque<Outgoing> outgoing;  // queued, not started
    bool writing = false;           // the I/O thread holds a started frame
    size_t outgoingBytes = 0;       // payload bytes of `outgoing` and of the started frame
    std::deque<Frame> received;     // for Poll
    size_t receivedBytes = 0;
    uint64_t dropped = 0;
    uint64_t droppedReceived = 0;
    uint64_t droppedReceivedUnlogged = 0;
    std::vector<LogEntry> notes;  // for Poll to log: the I/O thread never logs
    uint64_t notesOmitted = 0;

    void Note(LogType type, std::string message) {  // under mutex
        if (notes.size() < MaxNotes) notes.push_back(LogEntry{type, std::move(message)});
        else ++notesOmitted;
    }
    void Wake() const {
        const uint8_t byte = 1;
        // A full wake socket already holds a wake-up; nothing else can fail that matters.
        (void)::send(wakeWrite, &byte, 1, SocketSendFlags());
    }
    void StopThread() {
        if (!thread.joinable()) return;
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        Wake();
        thread.join();
        CloseSocket(listenFd);
        CloseSocket(wakeRead);
        CloseSocket(wakeWrite);
    }
};

namespace {

// The I/O thread: accepts the editor, reads its frames into `received`,
// writes `outgoing`. Owns the editor socket and the frame in progress each way.
class IoLoop {
public:
    explicit IoLoop(PlayerConnection::State& state) : _s(state), _chunk(ReadChunk) {}

    void Run() {
        while (true) {
            pollfd fds[3] = {{_s.wakeRead, POLLIN, 0}, {_s.listenFd, POLLIN, 0}, {-1, 0, 0}};
            nfds_t count = 2;
            if (_editor >= 0) {
                fds[2] = {_editor, static_cast<short>(POLLIN | (_hasCurrent ? POLLOUT : 0)), 0};
                count = 3;
            }
            if (::poll(fds, count, -1) < 0) {
                if (errno == EINTR) continue;
                const int error = errno;
                CloseEditor(LogType::Error, "Editor channel stopped: " + ErrorText(error));
                return;
            }
            uint8_t drain[64];
            while (::recv(_s.wakeRead, drain, sizeof drain, 0) > 0) {}
            {
                std::lock_guard lock(_s.mutex);
                if (_s.stop) break;
            }
            if (_editor >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) Read();
            if (_editor >= 0) Write();
            if (fds[1].revents & POLLIN) Accept();
        }
        CloseSocket(_editor);
    }

private:
    void Read() {
        for (int i = 0; i < ReadsPerRound && _editor >= 0; ++i) {
            const ssize_t got = ::recv(_editor, _chunk.data(), _chunk.size(), 0);
            if (got > 0) {
                _frames.clear();
                const auto status = _reader.Feed({_chunk.data(), static_cast<size_t>(got)}, _frames);
                Deliver();  // the frames before a refused one are sound
                if (status == FrameReader::Status::Refused) {
                    CloseEditor(LogType::Warning, "Editor connection closed: " + _reader.Error());
                }
                continue;
            }
            if (got == 0) {
                if (!_reader.InFrame()) CloseEditor(LogType::Log, "Editor disconnected");
                else CloseEditor(LogType::Warning, MidFrameText());
                return;
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            const int error = errno;
            CloseEditor(LogType::Warning, "Editor connection lost: " + ErrorText(error));
        }
    }

    std::string MidFrameText() const {
        const size_t total = _reader.FrameBytes();
        return "Editor disconnected in the middle of a frame: " + std::to_string(_reader.BytesRead()) + " of " +
               (total ? std::to_string(total) + " bytes" : std::string("its 4 length bytes")) + " read";
    }

    void Deliver() {
        if (_frames.empty()) return;
        std::lock_guard lock(_s.mutex);
        for (auto& frame : _frames) {
            if (_s.received.size() >= PlayerConnection::MaxReceivedMessages ||
                _s.receivedBytes + frame.Payload.size() > PlayerConnection::MaxReceivedBytes) {
                ++_s.droppedReceived;
                ++_s.droppedReceivedUnlogged;
                continue;
            }
            _s.receivedBytes += frame.Payload.size();
            _s.received.push_back(std::move(frame));
        }
    }

    void Write() {
        while (_editor >= 0) {
            if (!_hasCurrent) {
                std::lock_guard lock(_s.mutex);
                if (_s.outgoing.empty()) return;
                _current = std::move(_s.outgoing.front());
                _s.outgoing.pop_front();
                _s.writing = true;  // started: no longer a candidate for replacement
                _hasCurrent = true;
                _written = 0;
            }
            const ssize_t sent =
                ::send(_editor, _current.Bytes.data() + _written, _current.Bytes.size() - _written, SocketSendFlags());
            if (sent > 0) {
                _written += static_cast<size_t>(sent);
                if (_written < _current.Bytes.size()) continue;
                std::lock_guard lock(_s.mutex);
                _s.outgoingBytes -= _current.PayloadBytes;
                _s.writing = false;
                _hasCurrent = false;
                _current = {};
                continue;
            }
            if (sent < 0 && errno == EINTR) continue;
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // wait for POLLOUT
            const int error = sent < 0 ? errno : EPIPE;
            CloseEditor(LogType::Warning, "Editor connection lost: " + ErrorText(error));
        }
    }

    void Accept() {
        while (true) {
            const int fd = ::accept(_s.listenFd, nullptr, nullptr);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) return;  // none left
                // Out of descriptors or the like: the listener stays readable,
                // so wait a moment instead of spinning on it.
                const int error = errno;
                {
                    std::lock_guard lock(_s.mutex);
                    _s.Note(LogType::Warning, "Editor connection not accepted: " + ErrorText(error));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return;
            }
            if (_editor >= 0) {
                Refuse(fd, "another editor is connected");
                continue;
            }
            if (!PrepareSocket(fd)) {
                Refuse(fd, ErrorText(errno));
                continue;
            }
            const int on = 1;
            // Commands are small: send them at once rather than batching.
            (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            _editor = fd;
            _reader.Reset();
            std::lock_guard lock(_s.mutex);
            _s.connected = true;
            _s.Note(LogType::Log, "Editor connected");
        }
    }

    // Noted before the close, so once a peer sees its connection end the
    // player's state and the note say so too.
    void Refuse(int fd, const std::string& reason) {
        {
            std::lock_guard lock(_s.mutex);
            _s.Note(LogType::Warning, "Editor connection refused: " + reason);
        }
        CloseSocket(fd);
    }

    // Frames queued for this editor go with it; frames it sent stay for Poll.
    void CloseEditor(LogType type, std::string message) {
        {
            std::lock_guard lock(_s.mutex);
            _s.connected = false;
            _s.outgoing.clear();
            _s.outgoingBytes = 0;
            _s.writing = false;
            _s.Note(type, std::move(message));
        }
        CloseSocket(_editor);
        _reader.Reset();
        _hasCurrent = false;
        _current = {};
        _written = 0;
    }

    PlayerConnection::State& _s;
    int _editor = -1;
    FrameReader _reader;
    std::vector<uint8_t> _chunk;  // one recv's worth
    std::vector<Frame> _frames;   // completed by the last Feed
    Outgoing _current;            // the started frame, while _hasCurrent
    bool _hasCurrent = false;
    size_t _written = 0;  // bytes of _current already sent
};

}  // namespace

PlayerConnection::PlayerConnection() : _state(std::make_unique<State>()) {}

// At process exit: the thread must not outlive the state; nothing is logged
// because the log may be gone already.
PlayerConnection::~PlayerConnection() { _state->StopThread(); }

PlayerConnection& PlayerConnection::Instance() {
    static PlayerConnection instance;
    return instance;
}

bool PlayerConnection::Listen(uint16_t port, std::string* error) {
    State& s = *_state;
    if (s.thread.joinable()) return true;
    const auto fail = [&](const std::string& what, int code) {
        if (error) *error = what + ": " + ErrorText(code);
        CloseSocket(s.listenFd);
        CloseSocket(s.wakeRead);
        CloseSocket(s.wakeWrite);
        return false;
    };
    const std::string where = "Cannot listen on 127.0.0.1:" + std::to_string(port);
    s.listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s.listenFd < 0) return fail(where, errno);
    const int on = 1;
    // A player restarted at once can take its port back from TIME_WAIT.
    (void)::setsockopt(s.listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never reachable from another machine
    if (::bind(s.listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) return fail(where, errno);
    if (::listen(s.listenFd, 4) < 0 || !PrepareSocket(s.listenFd)) return fail(where, errno);
    socklen_t length = sizeof address;
    if (::getsockname(s.listenFd, reinterpret_cast<sockaddr*>(&address), &length) < 0) return fail(where, errno);
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) < 0) return fail(where, errno);
    s.wakeRead = pair[0];
    s.wakeWrite = pair[1];
    if (!PrepareSocket(s.wakeRead) || !PrepareSocket(s.wakeWrite)) return fail(where, errno);
    s.stop = false;  // no thread runs yet
    try {
        s.thread = std::thread([&s] { IoLoop(s).Run(); });
    } catch (const std::system_error& e) {
        return fail(where, e.code().value());
    }
    s.port = ntohs(address.sin_port);
    return true;
}

uint16_t PlayerConnection::Port() const { return _state->port; }

bool PlayerConnection::IsConnected() const {
    std::lock_guard lock(_state->mutex);
    return _state->connected;
}

void PlayerConnection::Close() {
    State& s = *_state;
    if (!s.thread.joinable()) return;
    s.StopThread();
    std::vector<LogEntry> notes;
    {
        std::lock_guard lock(s.mutex);
        notes.swap(s.notes);
        s.notesOmitted = 0;
        s.droppedReceivedUnlogged = 0;
        s.connected = false;
        s.outgoing.clear();
        s.outgoingBytes = 0;
        s.writing = false;
        s.received.clear();
        s.receivedBytes = 0;
    }
    s.port = 0;
    for (const auto& note : notes) Log::Write(note.Type, note.Message);
}

bool PlayerConnection::Register(const Guid& messageId, Callback callback) {
    RequireId(messageId);
    return _state->callbacks.emplace(messageId, std::move(callback)).second;
}

void PlayerConnection::Unregister(const Guid& messageId) { _state->callbacks.erase(messageId); }

bool PlayerConnection::Send(const Guid& messageId, std::span<const uint8_t> data) {
    RequireId(messageId);
    State& s = *_state;
    if (data.size() > MaxMessageBytes) {
        Log::Warning("Editor message of " + std::to_string(data.size()) + " bytes exceeds the limit of " +
                     std::to_string(MaxMessageBytes) + " bytes: not sent");
        return false;
    }
    if (!IsConnected()) return false;
    // Encoded outside the lock: copying a large report must not hold the I/O thread up.
    Outgoing frame{messageId, EncodeFrame(messageId, data), data.size()};
    {
        std::lock_guard lock(s.mutex);
        if (!s.connected) return false;
        size_t count = s.outgoing.size() + (s.writing ? 1 : 0);
        size_t bytes = s.outgoingBytes;
        const auto fits = [&] { return count + 1 <= MaxQueuedMessages && bytes + data.size() <= MaxQueuedBytes; };
        // Make room by the oldest frames of the same id, if enough of them would do.
        std::vector<size_t> replaced;
        for (size_t i = 0; i < s.outgoing.size() && !fits(); ++i) {
            if (s.outgoing[i].Id != messageId) continue;
            replaced.push_back(i);
            --count;
            bytes -= s.outgoing[i].PayloadBytes;
        }
        if (!fits()) {
            ++s.dropped;
            return false;
        }
        for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
            s.outgoingBytes -= s.outgoing[*it].PayloadBytes;
            s.outgoing.erase(s.outgoing.begin() + static_cast<std::ptrdiff_t>(*it));
        }
        s.dropped += replaced.size();
        s.outgoingBytes += data.size();
        s.outgoing.push_back(std::move(frame));
    }
    s.Wake();
    return true;
}

uint64_t PlayerConnection::DroppedMessages() const {
    std::lock_guard lock(_state->mutex);
    return _state->dropped;
}

uint64_t PlayerConnection::DroppedReceivedMessages() const {
    std::lock_guard lock(_state->mutex);
    return _state->droppedReceived;
}

size_t PlayerConnection::QueuedMessages() const {
    std::lock_guard lock(_state->mutex);
    return _state->outgoing.size() + (_state->writing ? 1 : 0);
}

size_t PlayerConnection::ReceivedMessages() const {
    std::lock_guard lock(_state->mutex);
    return _state->received.size();
}

void PlayerConnection::Poll() {
    State& s = *Instance()._state;
    if (s.dispatching) return;
    std::deque<Frame> frames;
    std::vector<LogEntry> notes;
    uint64_t omitted = 0;
    uint64_t droppedReceived = 0;
    {
        std::lock_guard lock(s.mutex);
        frames.swap(s.received);
        s.receivedBytes = 0;
        notes.swap(s.notes);
        omitted = std::exchange(s.notesOmitted, 0);
        droppedReceived = std::exchange(s.droppedReceivedUnlogged, 0);
    }
    for (const auto& note : notes) Log::Write(note.Type, note.Message);
    if (omitted) Log::Warning(std::to_string(omitted) + " more editor connection notes omitted");
    if (droppedReceived)
        Log::Warning(std::to_string(droppedReceived) + " editor messages dropped: the receive queue is full");

    s.dispatching = true;
    for (auto& frame : frames) {
        const auto it = s.callbacks.find(frame.Id);
        if (it == s.callbacks.end()) continue;
        // A copy: the callback may unregister itself or reset the channel while it runs.
        const Callback callback = it->second;
        const MessageEventArgs args{std::move(frame.Payload), 0};
        try {
            callback(args);
        } catch (const std::exception& e) {
            Log::Exception(e);
        } catch (...) {
            Log::Error("Editor message callback threw a non-standard exception");
        }
    }
    s.dispatching = false;
}

void PlayerConnection::Reset() {
    PlayerConnection& connection = Instance();
    connection.Close();
    State& s = *connection._state;
    s.callbacks.clear();
    std::lock_guard lock(s.mutex);
    s.dropped = 0;
    s.droppedReceived = 0;
    s.notes.clear();
    s.notesOmitted = 0;
}

}  // namespace qel::engine
