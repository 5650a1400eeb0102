/*
 * Turns a play mode value into its fixed English name for use in texts.
 */
#include "core/package/EPlayMode.h"

namespace qel {

const char* EPlayModeName(EPlayMode mode) {
    switch (mode) {
        case EPlayMode::EditorSimulateMode: return "EditorSimulateMode";
        case EPlayMode::OfflinePlayMode: return "OfflinePlayMode";
        case EPlayMode::HostPlayMode: return "HostPlayMode";
        case EPlayMode::WebPlayMode: return "WebPlayMode";
        case EPlayMode::CustomPlayMode: return "CustomPlayMode";
    }
    // Reached for values that match no enumerator, for instance one cast from 5.
    return "Unknown";
}

}  // namespace qel
