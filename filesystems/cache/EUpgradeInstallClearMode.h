#pragma once
// What the cache start-up deletes when the application build changed.

#include <cstdint>

namespace qel {

enum class EUpgradeInstallClearMode : int32_t {
    None = 0,                   // keep everything
    ClearAllCacheFiles = 1,     // bundle files and manifest files
    ClearAllBundleFiles = 2,    // bundle files only
    ClearAllManifestFiles = 3,  // manifest files only (the default)
};

}  // namespace qel
