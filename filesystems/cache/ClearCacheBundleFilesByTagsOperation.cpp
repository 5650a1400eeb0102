/*
 * Walks the recorded bundles rather than the manifest, and selects those whose manifest entry has
 * at least one of the tags. The inherited steps supply the tags beforehand and delete the
 * selection afterwards.
 */
#include "filesystems/cache/ClearCacheBundleFilesByTagsOperation.h"

#include "core/manifest/PackageAsset.h"
#include "core/manifest/PackageBundle.h"
#include "core/manifest/PackageManifest.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"

#include <span>

namespace qel {

ClearCacheBundleFilesByTagsOperation::ClearCacheBundleFilesByTagsOperation(
    std::shared_ptr<DefaultCacheFileSystem> fileSystem, std::shared_ptr<const PackageManifest> manifest,
    std::any clearParam)
    : ClearCacheBundleFilesByTextsOperation(std::move(fileSystem), std::move(manifest), std::move(clearParam)) {}

std::vector<std::string> ClearCacheBundleFilesByTagsOperation::Select(const DefaultCacheFileSystem& fileSystem) const {
    std::vector<std::string> guids;
    const std::span<const std::string> tags(_texts);
    for (auto& guid : fileSystem.GetAllCachedBundleGUIDs()) {
        const PackageBundle* bundle = _manifest->TryGetPackageBundleByBundleGUID(guid);
        // A recorded bundle may be absent from the manifest, so the null test must precede the tag
        // test.
        if (bundle && bundle->HasAnyTag(tags)) guids.push_back(std::move(guid));
    }
    return guids;
}

}  // namespace qel
