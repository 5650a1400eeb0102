#include "core/diagnostics/RemoteDebuggerDefine.h"

namespace qel {

// The texts are fixed and well-formed; Parse fails only if someone edits them.
const engine::Guid RemoteDebuggerDefine::PlayerSendToEditorMessageID =
    engine::Guid::Parse("e34a5702dd353724aa315fb8011f08c3").value();
const engine::Guid RemoteDebuggerDefine::EditorSendToPlayerMessageID =
    engine::Guid::Parse("4d1926c9df5b052469a1c63448b7609a").value();

}  // namespace qel
