#pragma once
// The callback table each end of the in-process connection pair keeps,
// with the pair's rules: an empty id throws, the first callback of an id
// stays, delivery is synchronous with player number 0. Main thread only.

#include "engine/editor/Guid.h"
#include "engine/editor/MessageEventArgs.h"

#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>

namespace qel {

class RemoteConnectionCallbacks {
public:
    using Callback = std::function<void(const engine::MessageEventArgs&)>;

    // Throws std::invalid_argument "messageID is empty !" for the all-zero id.
    static void CheckMessageId(const engine::Guid& messageID);

    void Clear() { _callbacks.clear(); }
    void Register(const engine::Guid& messageID, Callback callback);
    void Unregister(const engine::Guid& messageID) { _callbacks.erase(messageID); }
    void Deliver(const engine::Guid& messageID, std::span<const uint8_t> data) const;

private:
    std::unordered_map<engine::Guid, Callback, engine::GuidHash> _callbacks;  // written by Register
};

}  // namespace qel
