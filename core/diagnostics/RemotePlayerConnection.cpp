/*
 * Mirrors the editor end: registration and arriving messages go to this end's own table, outgoing
 * messages to the other end's.
 */
#include "core/diagnostics/RemotePlayerConnection.h"

#include "core/diagnostics/RemoteEditorConnection.h"

namespace qel {

RemotePlayerConnection& RemotePlayerConnection::Instance() {
    static RemotePlayerConnection instance;
    return instance;
}

void RemotePlayerConnection::Initialize() { _messageCallbacks.Clear(); }

void RemotePlayerConnection::Register(const engine::Guid& messageID, Callback callback) {
    _messageCallbacks.Register(messageID, std::move(callback));
}

void RemotePlayerConnection::Unregister(const engine::Guid& messageID) { _messageCallbacks.Unregister(messageID); }

void RemotePlayerConnection::Send(const engine::Guid& messageID, std::span<const uint8_t> data) {
    RemoteConnectionCallbacks::CheckMessageId(messageID);
    // The editor's callback runs inside this call: an exception it throws reaches the sender, and
    // a reply it sends arrives before Send returns.
    RemoteEditorConnection::Instance().HandlePlayerMessage(messageID, data);
}

void RemotePlayerConnection::HandleEditorMessage(const engine::Guid& messageID, std::span<const uint8_t> data) {
    _messageCallbacks.Deliver(messageID, data);
}

}  // namespace qel
