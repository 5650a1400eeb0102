/*
 * Keeps one callback table for messages that arrive from the player end, and hands outgoing ones
 * to that end's single instance before Send returns.
 */
#include "core/diagnostics/RemoteEditorConnection.h"

#include "core/diagnostics/RemotePlayerConnection.h"

namespace qel {

RemoteEditorConnection& RemoteEditorConnection::Instance() {
    static RemoteEditorConnection instance;
    return instance;
}

void RemoteEditorConnection::Initialize() { _messageCallbacks.Clear(); }

void RemoteEditorConnection::Register(const engine::Guid& messageID, Callback callback) {
    _messageCallbacks.Register(messageID, std::move(callback));
}

void RemoteEditorConnection::Unregister(const engine::Guid& messageID) { _messageCallbacks.Unregister(messageID); }

void RemoteEditorConnection::Send(const engine::Guid& messageID, std::span<const uint8_t> data) {
    // Checked here because Deliver returns quietly for an id it does not find, so an empty id
    // would go unnoticed.
    RemoteConnectionCallbacks::CheckMessageId(messageID);
    RemotePlayerConnection::Instance().HandleEditorMessage(messageID, data);
}

void RemoteEditorConnection::HandlePlayerMessage(const engine::Guid& messageID, std::span<const uint8_t> data) {
    _messageCallbacks.Deliver(messageID, data);
}

}  // namespace qel
