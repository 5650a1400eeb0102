#pragma once
// The editor's end of an in-process stand-in for the engine's
// player-to-editor connection: Send delivers straight to
// RemotePlayerConnection::HandleEditorMessage, and the player end's Send
// straight to HandlePlayerMessage here, synchronously. No part of the
// player uses it; it lets editor tooling and tests run both ends in one
// process.
//
// One instance, created on first use of Instance(); QelLifecycle's reset
// empties it. Main thread only.

#include "core/diagnostics/RemoteConnectionCallbacks.h"
#include "engine/editor/Guid.h"
#include "engine/editor/MessageEventArgs.h"

#include <cstdint>
#include <functional>
#include <span>

namespace qel {

class RemoteEditorConnection {
public:
    using Callback = RemoteConnectionCallbacks::Callback;

    static RemoteEditorConnection& Instance();

    // Removes every registered callback.
    void Initialize();
    // An empty (all-zero) id throws std::invalid_argument "messageID is
    // empty !"; an id that has a callback keeps it and the call is ignored,
    // as is a null callback.
    void Register(const engine::Guid& messageID, Callback callback);
    void Unregister(const engine::Guid& messageID);
    // Calls the player end's callback for the id at once. Empty id: as Register.
    void Send(const engine::Guid& messageID, std::span<const uint8_t> data);
    // Calls the callback for the id, if any, with the data and player number 0.
    void HandlePlayerMessage(const engine::Guid& messageID, std::span<const uint8_t> data);

private:
    RemoteEditorConnection() = default;

    RemoteConnectionCallbacks _messageCallbacks;  // written by Register, Unregister and Initialize
};

}  // namespace qel
