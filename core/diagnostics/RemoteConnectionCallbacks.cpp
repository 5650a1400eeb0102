#include "core/diagnostics/RemoteConnectionCallbacks.h"

#include <stdexcept>
#include <vector>

namespace qel {

void RemoteConnectionCallbacks::CheckMessageId(const engine::Guid& messageID) {
    if (messageID.IsEmpty()) throw std::invalid_argument("messageID is empty !");
}

void RemoteConnectionCallbacks::Register(const engine::Guid& messageID, Callback callback) {
    CheckMessageId(messageID);
    if (!callback) return;                                   // stored, it would hold the id and fail each message
    _callbacks.try_emplace(messageID, std::move(callback));  // the first one stays
}

void RemoteConnectionCallbacks::Deliver(const engine::Guid& messageID, std::span<const uint8_t> data) const {
    const auto it = _callbacks.find(messageID);
    if (it == _callbacks.end()) return;
    // A copy: the callback may unregister itself, which would destroy it while it runs.
    const Callback callback = it->second;
    callback(engine::MessageEventArgs{std::vector<uint8_t>(data.begin(), data.end()), 0});
}

}  // namespace qel
