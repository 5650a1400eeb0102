#include "core/diagnostics/RemoteEditorConnection.h"

#include "core/diagnostics/RemotePlayerConnection.h"

#include <stdexcept>
#include <vector>

namespace qel {

namespace {
void CheckMessageId(const engine::Guid& messageID) {
    if (messageID.IsEmpty()) throw std::invalid_argument("messageID is empty !");
}
}  // namespace

RemoteEditorConnection& RemoteEditorConnection::Instance() {
    static RemoteEditorConnection instance;
    return instance;
}

void RemoteEditorConnection::Initialize() { _messageCallbacks.clear(); }

void RemoteEditorConnection::Register(const engine::Guid& messageID, Callback callback) {
    CheckMessageId(messageID);
    if (!callback) return;  // stored, it would hold the id and fail each message
    _messageCallbacks.try_emplace(messageID, std::move(callback));  // the first one stays
}

void RemoteEditorConnection::Unregister(const engine::Guid& messageID) { _messageCallbacks.erase(messageID); }

void RemoteEditorConnection::Send(const engine::Guid& messageID, std::span<const uint8_t> data) {
    CheckMessageId(messageID);
    RemotePlayerConnection::Instance().HandleEditorMessage(messageID, data);
}

void RemoteEditorConnection::HandlePlayerMessage(const engine::Guid& messageID, std::span<const uint8_t> data) {
    const auto it = _messageCallbacks.find(messageID);
    if (it == _messageCallbacks.end()) return;
    // A copy: the callback may unregister itself, which would destroy it while it runs.
    const Callback callback = it->second;
    callback(engine::MessageEventArgs{std::vector<uint8_t>(data.begin(), data.end()), 0});
}

}  // namespace qel
