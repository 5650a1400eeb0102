#include "core/manifest/PackageAsset.h"

#include <algorithm>

namespace qel {

bool PackageAsset::HasAnyTag(std::span<const std::string> tags) const {
    if (tags.empty() || AssetTags.empty()) return false;
    return std::any_of(tags.begin(), tags.end(), [this](const std::string& tag) {
        return std::find(AssetTags.begin(), AssetTags.end(), tag) != AssetTags.end();
    });
}

}  // namespace qel
