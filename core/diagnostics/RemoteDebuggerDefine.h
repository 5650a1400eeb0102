#pragma once
// The fixed identifiers of the remote diagnostics messages.

#include "engine/editor/Guid.h"

#include <string_view>

namespace qel {

struct RemoteDebuggerDefine {
    static constexpr std::string_view DebuggerVersion = "2.3.3";
    // Reports, player to editor.
    static const engine::Guid PlayerSendToEditorMessageID;  // e34a5702-dd35-3724-aa31-5fb8011f08c3
    // Commands, editor to player.
    static const engine::Guid EditorSendToPlayerMessageID;  // 4d1926c9-df5b-0524-69a1-c63448b7609a
};

}  // namespace qel
