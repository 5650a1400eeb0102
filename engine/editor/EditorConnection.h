#pragma once
// The editor's end of the player-to-editor message channel, used by tools
// (tools/qel-diag) and tests: it connects to a player's PlayerConnection
// on a loopback port and exchanges Guid-named messages with it.
//
// Frame layout, both directions (integers little-endian):
//   uint32 length   bytes that follow: 16 + payload size
//   16 bytes        message id (Guid::Bytes)
//   payload
// A frame whose payload would exceed PlayerConnection::MaxMessageBytes is
// refused without reading it and the connection is closed.
//
// Not a singleton: each instance owns one socket. Blocking calls take a
// timeout; nothing runs in the background. One thread at a time. Failures
// are returned and kept in LastError(); nothing throws but an empty message
// id. A player that has gone is noticed by the next Poll or Send.

#include "engine/editor/Guid.h"
#include "engine/editor/MessageEventArgs.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace qel::engine {

class EditorConnection {
public:
    using Callback = std::function<void(const MessageEventArgs&)>;

    static constexpr std::chrono::milliseconds ConnectTimeout{5000};
    // A Send that cannot finish in this long (the player stopped reading)
    // gives up and disconnects: a half-written frame cannot be taken back.
    static constexpr std::chrono::milliseconds SendTimeout{10000};

    EditorConnection();
    ~EditorConnection();
    EditorConnection(const EditorConnection&) = delete;
    EditorConnection& operator=(const EditorConnection&) = delete;

    // --- Connection ---
    // Connects to 127.0.0.1:port (or host, when given), waiting at most
    // ConnectTimeout; a connection already open is closed first. False with
    // the reason in *error and LastError().
    bool Connect(uint16_t port, std::string* error = nullptr, const std::string& host = "127.0.0.1");
    bool IsConnected() const;
    void Disconnect();

    // --- Messages ---
    bool Register(const Guid& messageId, Callback callback);  // as PlayerConnection::Register
    void Unregister(const Guid& messageId);
    // Writes the whole frame (blocking, at most SendTimeout). False when not
    // connected, the payload exceeds PlayerConnection::MaxMessageBytes or the
    // write failed (which disconnects). Empty id: std::invalid_argument.
    bool Send(const Guid& messageId, std::span<const uint8_t> data);
    // Reads frames for up to `timeout` and dispatches them to their
    // callbacks; returns how many were dispatched (frames with no callback
    // are skipped and not counted). Returns early once a frame was
    // dispatched, after dispatching every other one already in. A closed or failed connection or a
    // refused frame ends it (IsConnected() turns false; frames read before
    // are still dispatched). A callback that throws: its text goes to
    // LastError() and the other frames go on.
    int Poll(std::chrono::milliseconds timeout);
    const std::string& LastError() const;

private:
    struct State;
    std::unique_ptr<State> _state;
};

}  // namespace qel::engine
