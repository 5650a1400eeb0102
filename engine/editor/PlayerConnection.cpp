// Stand-in until the socket channel lands: callbacks are kept, nothing
// listens, so no editor ever connects and Send reports false.
#include "engine/editor/PlayerConnection.h"

#include <stdexcept>
#include <unordered_map>

namespace qel::engine {

namespace {
std::unordered_map<Guid, PlayerConnection::Callback, GuidHash>& Callbacks() {
    static std::unordered_map<Guid, PlayerConnection::Callback, GuidHash> callbacks;
    return callbacks;
}
void CheckId(const Guid& messageId) {
    if (messageId.IsEmpty()) throw std::invalid_argument("messageID is empty !");
}
}  // namespace

PlayerConnection& PlayerConnection::Instance() {
    static PlayerConnection instance;
    return instance;
}

bool PlayerConnection::Listen(uint16_t, std::string* error) {
    if (error) *error = "no player connection in this build";
    return false;
}
uint16_t PlayerConnection::Port() const { return 0; }
bool PlayerConnection::IsConnected() const { return false; }
void PlayerConnection::Close() {}

bool PlayerConnection::Register(const Guid& messageId, Callback callback) {
    CheckId(messageId);
    return Callbacks().try_emplace(messageId, std::move(callback)).second;
}
void PlayerConnection::Unregister(const Guid& messageId) { Callbacks().erase(messageId); }
bool PlayerConnection::Send(const Guid& messageId, std::span<const uint8_t>) {
    CheckId(messageId);
    return false;
}
uint64_t PlayerConnection::DroppedMessages() const { return 0; }
void PlayerConnection::Poll() {}
void PlayerConnection::Reset() { Callbacks().clear(); }

}  // namespace qel::engine
