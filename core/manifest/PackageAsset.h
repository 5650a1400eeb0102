#pragma once
// One asset record of a manifest: where an asset lives in the project, how
// it may be located, and which bundles it needs. Plain data; inside a read
// manifest it is owned by the manifest's AssetList and never changes.
// Main thread.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qel {

class PackageAsset {
public:
    // --- Stored, in file order ---
    std::string Address;    // may be empty
    std::string AssetPath;  // unique in the package
    std::string AssetGUID;
    std::vector<std::string> AssetTags;
    int32_t BundleID = 0;                  // index of the main bundle in BundleList
    std::vector<int32_t> DependBundleIDs;  // bundles it needs besides its main bundle

    // --- Queries ---
    // False for no tags given or none carried; else true when any given tag
    // equals (case-sensitive) one of AssetTags.
    bool HasAnyTag(std::span<const std::string> tags) const;
};

}  // namespace qel
