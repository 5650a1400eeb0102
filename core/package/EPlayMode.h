#pragma once
// How a package reaches its bundle files; fixed by the kind of parameters
// handed to ResourcePackage::InitializeAsync.

#include <cstdint>

namespace qel {

enum class EPlayMode : int32_t {
    EditorSimulateMode = 0,  // editor-simulation file system
    OfflinePlayMode = 1,     // built-in file system
    HostPlayMode = 2,        // built-in, then cache
    WebPlayMode = 3,         // web server, then web remote
    CustomPlayMode = 4,      // the caller's list, in its order
};

// The member's name, as texts show it ("HostPlayMode").
const char* EPlayModeName(EPlayMode mode);

}  // namespace qel
