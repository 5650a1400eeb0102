#pragma once
// The player's end of an in-process stand-in for the engine's
// player-to-editor connection: RemoteEditorConnection::Send delivers
// straight to HandleEditorMessage here, and Send here straight to the
// editor end's HandlePlayerMessage, synchronously. No part of the player
// uses it (the handler talks to engine::PlayerConnection); it lets editor
// tooling and tests run both ends in one process.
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

class RemotePlayerConnection {
public:
    using Callback = RemoteConnectionCallbacks::Callback;

    static RemotePlayerConnection& Instance();

    // Removes every registered callback.
    void Initialize();
    // An empty (all-zero) id throws std::invalid_argument "messageID is
    // empty !"; an id that has a callback keeps it and the call is ignored,
    // as is a null callback.
    void Register(const engine::Guid& messageID, Callback callback);
    void Unregister(const engine::Guid& messageID);
    // Calls the editor end's callback for the id at once. Empty id: as Register.
    void Send(const engine::Guid& messageID, std::span<const uint8_t> data);
    // Calls the callback for the id, if any, with the data and player number 0.
    void HandleEditorMessage(const engine::Guid& messageID, std::span<const uint8_t> data);

private:
    RemotePlayerConnection() = default;

    RemoteConnectionCallbacks _messageCallbacks;  // written by Register, Unregister and Initialize
};

}  // namespace qel
