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
// timeout; nothing runs in the background. One thread at a time.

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

    EditorConnection();
    ~EditorConnection();
    EditorConnection(const EditorConnection&) = delete;
    EditorConnection& operator=(const EditorConnection&) = delete;

    // Connects to 127.0.0.1:port (or host, when given). False with the reason in *error.
    bool Connect(uint16_t port, std::string* error = nullptr, const std::string& host = "127.0.0.1");
    bool IsConnected() const;
    void Disconnect();

    bool Register(const Guid& messageId, Callback callback);  // as PlayerConnection::Register
    void Unregister(const Guid& messageId);
    // Writes the whole frame (blocking). False when not connected or the write failed.
    bool Send(const Guid& messageId, std::span<const uint8_t> data);
    // Reads frames for up to `timeout` and dispatches them to their
    // callbacks; returns how many were dispatched. Returns early after the
    // first frame once one arrived. A closed or failed connection ends it.
    int Poll(std::chrono::milliseconds timeout);
    const std::string& LastError() const;

private:
    struct State;
    std::unique_ptr<State> _state;
};

}  // namespace qel::engine
