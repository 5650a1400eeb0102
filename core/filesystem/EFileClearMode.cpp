/*
 * Translates clear modes to their name texts and back through one shared table, so both directions
 * agree.
 */
#include "core/filesystem/EFileClearMode.h"

#include <iterator>

namespace qel {

namespace {
// Indexed by the enum's value, so the order must follow EFileClearMode: ClearBundleFilesByTags is
// 3 and stands fourth.
constexpr const char* Names[] = {
    "ClearAllBundleFiles",    "ClearUnusedBundleFiles", "ClearBundleFilesByLocations",
    "ClearBundleFilesByTags", "ClearAllManifestFiles",  "ClearUnusedManifestFiles",
};
}  // namespace

const char* EFileClearModeName(EFileClearMode mode) {
    const auto index = static_cast<int32_t>(mode);
    return index >= 0 && index < static_cast<int32_t>(std::size(Names)) ? Names[index] : "";
}

std::optional<EFileClearMode> ParseEFileClearMode(std::string_view name) {
    for (size_t i = 0; i < std::size(Names); ++i)
        if (name == Names[i]) return static_cast<EFileClearMode>(i);
    return std::nullopt;
}

}  // namespace qel
