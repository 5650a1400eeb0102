#pragma once
// The player's end of the player-to-editor message channel: one editor (a
// separate process, such as tools/qel-diag) connects to it over a loopback
// TCP socket, and both sides exchange messages named by a Guid, each in one
// length-prefixed frame (see EditorConnection.h for the frame layout).
//
// Nothing listens until the host calls Listen. Callbacks run on the main
// thread, from Poll, which the player loop calls once per frame before the
// components update. Send never blocks the main thread: frames go to a
// bounded outgoing queue that a background I/O thread drains; when the
// editor lags and the queue is full, the oldest queued frame with the same
// message id is dropped for the new one (reports are snapshots), otherwise
// the new frame is dropped. Incoming frames larger than MaxMessageBytes
// close the connection with a warning. Register, Unregister, Send, Poll:
// main thread only.

#include "engine/editor/Guid.h"
#include "engine/editor/MessageEventArgs.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace qel::engine {

class PlayerConnection {
public:
    using Callback = std::function<void(const MessageEventArgs&)>;

    // Largest payload of one message either way (well above a large report).
    static constexpr size_t MaxMessageBytes = 64u * 1024u * 1024u;
    // Outgoing queue bounds: frames and payload bytes not yet written.
    static constexpr size_t MaxQueuedMessages = 8;
    static constexpr size_t MaxQueuedBytes = 128u * 1024u * 1024u;

    static PlayerConnection& Instance();

    // --- Listening ---
    // Listens on 127.0.0.1:port (0 picks a free port). False, with the
    // reason in *error, when the port cannot be bound; true if it already listens.
    bool Listen(uint16_t port, std::string* error = nullptr);
    uint16_t Port() const;     // the bound port; 0 while not listening
    bool IsConnected() const;  // an editor is connected
    void Close();              // drops the editor and stops listening

    // --- Messages ---
    // One callback per id; registering an id again replaces nothing (the
    // first stays) and returns false. An empty id throws
    // std::invalid_argument "messageID is empty !".
    bool Register(const Guid& messageId, Callback callback);
    void Unregister(const Guid& messageId);
    // Queues the payload for the editor. False (and nothing queued) when no
    // editor is connected, the payload exceeds MaxMessageBytes or the queue
    // is full of other messages. Empty id: std::invalid_argument as above.
    bool Send(const Guid& messageId, std::span<const uint8_t> data);
    // Frames dropped for a full queue since the last Reset.
    uint64_t DroppedMessages() const;

    // Accepts a waiting editor, dispatches received frames to their
    // callbacks (a callback that throws is logged and the rest go on).
    static void Poll();

    // Close, forget every callback and counter (engine::Lifecycle calls it).
    static void Reset();
};

}  // namespace qel::engine
