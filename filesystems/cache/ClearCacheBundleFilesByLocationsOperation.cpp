/*
 * Maps each location to an asset path, then to the asset, and collects the file hash of its main
 * bundle for the inherited deletion steps. Whether a bundle is really cached is not checked here.
 */
#include "filesystems/cache/ClearCacheBundleFilesByLocationsOperation.h"

#include "core/manifest/PackageAsset.h"
#include "core/manifest/PackageBundle.h"
#include "core/manifest/PackageManifest.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"

#include <span>

namespace qel {

ClearCacheBundleFilesByLocationsOperation::ClearCacheBundleFilesByLocationsOperation(
    std::shared_ptr<DefaultCacheFileSystem> fileSystem, std::shared_ptr<const PackageManifest> manifest,
    std::any clearParam)
    : ClearCacheBundleFilesByTextsOperation(std::move(fileSystem), std::move(manifest), std::move(clearParam)) {}

std::vector<std::string> ClearCacheBundleFilesByLocationsOperation::Select(const DefaultCacheFileSystem&) const {
    std::vector<std::string> guids;
    guids.reserve(_texts.size());
    // Main bundles only; a bundle named twice is listed twice (its second
    // deletion finds no record).
    for (const auto& location : _texts) {
        const std::string& assetPath = _manifest->TryMappingToAssetPath(location);
        const PackageAsset* asset = _manifest->TryGetPackageAsset(assetPath);
        // An unknown location is dropped without an error, so a list of only unknown ones clears
        // nothing and still succeeds.
        if (!asset) continue;
        // Guards the lookup below: with three bundles, IDs 0 to 2 pass, while -1 and 3 are
        // skipped.
        if (asset->BundleID < 0 || static_cast<size_t>(asset->BundleID) >= _manifest->BundleList.size()) continue;
        guids.push_back(_manifest->GetMainPackageBundle(asset->BundleID).FileHash);
    }
    return guids;
}

}  // namespace qel
