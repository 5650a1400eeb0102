#pragma once
// The player's end of the player-to-editor message channel: one editor (a
// separate process, such as tools/qel-diag) connects to it over a loopback
// TCP socket, and both sides exchange messages named by a Guid, each in one
// length-prefixed frame (see EditorConnection.h for the frame layout).
//
// Nothing listens until the host calls Listen; Listen starts a background
// I/O thread that accepts the editor, writes queued frames and reads
// incoming ones, and Close stops it. One editor at a time: while one is
// connected, another that connects is closed at once with a warning (the
// working viewer keeps its connection); once it has left, the next one is
// accepted.
//
// Callbacks run on the main thread, from Poll, which the player loop calls
// once per frame before the components update. Send never blocks the main
// thread: frames go to a bounded outgoing queue that the I/O thread drains;
// when the editor lags and the queue is full, the oldest queued frame with
// the same message id that is not being written yet is dropped for the new
// one (reports are snapshots), otherwise the new frame is dropped. Frames
// still queued when the editor leaves go with it. Received frames wait in a
// bounded queue for Poll; a frame that does not fit is dropped with a
// warning. An incoming frame larger than MaxMessageBytes (or too short to
// hold its id) closes the connection with a warning, unread. The I/O
// thread never logs: what it noted (editor connected, left, refused; frames
// dropped) is logged by the next Poll. Everything here is main thread only.

#include "engine/editor/Guid.h"
#include "engine/editor/MessageEventArgs.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace qel::engine {

class PlayerConnection {
public:
    using Callback = std::function<void(const MessageEventArgs&)>;

    // Largest payload of one message either way (well above a large report).
    static constexpr size_t MaxMessageBytes = 64u * 1024u * 1024u;
    // Outgoing queue bounds: frames and payload bytes not yet written
    // (the frame being written counts until its last byte is out).
    static constexpr size_t MaxQueuedMessages = 8;
    static constexpr size_t MaxQueuedBytes = 128u * 1024u * 1024u;
    // Incoming queue bounds: frames received and not yet dispatched by Poll.
    static constexpr size_t MaxReceivedMessages = 64;
    static constexpr size_t MaxReceivedBytes = 128u * 1024u * 1024u;

    static PlayerConnection& Instance();
    ~PlayerConnection();
    PlayerConnection(const PlayerConnection&) = delete;
    PlayerConnection& operator=(const PlayerConnection&) = delete;

    // --- Listening ---
    // Listens on 127.0.0.1:port (0 picks a free port). False, with the
    // reason in *error, when the port cannot be bound; true if it already listens.
    bool Listen(uint16_t port, std::string* error = nullptr);
    uint16_t Port() const;     // the bound port; 0 while not listening
    bool IsConnected() const;  // an editor is connected (as the I/O thread last saw it)
    void Close();              // drops the editor and stops listening; unread and unsent frames go

    // --- Messages ---
    // One callback per id; registering an id again replaces nothing (the
    // first stays) and returns false. An empty id throws
    // std::invalid_argument "messageID is empty !".
    bool Register(const Guid& messageId, Callback callback);
    void Unregister(const Guid& messageId);
    // Queues the payload for the editor. False (and nothing queued) when no
    // editor is connected, the payload exceeds MaxMessageBytes (with a
    // warning) or the queue is full of other messages. Empty id:
    // std::invalid_argument as above.
    bool Send(const Guid& messageId, std::span<const uint8_t> data);

    // --- Counters ---
    // Outgoing frames dropped for a full queue since the last Reset.
    uint64_t DroppedMessages() const;
    // Incoming frames dropped for a full receive queue since the last Reset.
    uint64_t DroppedReceivedMessages() const;
    size_t QueuedMessages() const;    // outgoing, not yet fully written
    size_t ReceivedMessages() const;  // incoming, waiting for Poll

    // Logs what the I/O thread noted, then dispatches received frames to
    // their callbacks in arrival order (a callback that throws is logged and
    // the rest go on). A Poll from inside a callback does nothing.
    static void Poll();

    // Close, forget every callback and counter (engine::Lifecycle calls it).
    static void Reset();

    struct State;  // shared with the I/O thread

private:
    PlayerConnection();
    std::unique_ptr<State> _state;
};

}  // namespace qel::engine
