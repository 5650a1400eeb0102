#pragma once
// What a clear request removes. File systems receive the mode as the
// member's name text (ClearCacheFilesOptions::ClearMode), so a custom file
// system may understand names of its own.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qel {

enum class EFileClearMode : int32_t {
    ClearAllBundleFiles = 0,
    ClearUnusedBundleFiles = 1,
    ClearBundleFilesByLocations = 2,
    ClearBundleFilesByTags = 3,
    ClearAllManifestFiles = 4,
    ClearUnusedManifestFiles = 5,
};

// The member's name, as clear requests carry it.
const char* EFileClearModeName(EFileClearMode mode);
// The member a name selects (exact, case-sensitive), or nothing.
std::optional<EFileClearMode> ParseEFileClearMode(std::string_view name);

}  // namespace qel
