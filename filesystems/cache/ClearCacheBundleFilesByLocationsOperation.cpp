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
    : ClearCacheBundleFilesOperationBase(std::move(fileSystem)),
      _manifest(std::move(manifest)),
      _clearParam(std::move(clearParam)) {}

void ClearCacheBundleFilesByLocationsOperation::InternalStart() { _steps = ESteps::CheckManifest; }

void ClearCacheBundleFilesByLocationsOperation::InternalUpdate() {
    if (_steps == ESteps::None || _steps == ESteps::Done) return;
    const auto fileSystem = _fileSystem.lock();
    if (!fileSystem) {
        _steps = ESteps::Done;
        Fail("The cache file system is destroyed !");
        return;
    }
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::CheckManifest:
            if (!_manifest) {
                _steps = ESteps::Done;
                Fail("Can not found active package manifest !");
                return;
            }
            _steps = ESteps::CheckArgs;
            [[fallthrough]];
        case ESteps::CheckArgs: {
            std::string error;
            if (!ReadClearParam(_clearParam, _locations, error)) {
                _steps = ESteps::Done;
                Fail(std::move(error));
                return;
            }
            _steps = ESteps::GetClearCacheFiles;
            [[fallthrough]];
        }
        case ESteps::GetClearCacheFiles:
            SetClearList(Select(*fileSystem));
            _steps = ESteps::ClearFilterCacheFiles;
            [[fallthrough]];
        case ESteps::ClearFilterCacheFiles:
            if (!ClearSomeFiles(*fileSystem)) return;
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Succeeded);
            return;
    }
}

std::vector<std::string> ClearCacheBundleFilesByLocationsOperation::Select(const DefaultCacheFileSystem&) const {
    std::vector<std::string> guids;
    guids.reserve(_locations.size());
    // Main bundles only; a bundle named twice is listed twice (its second
    // deletion finds no record).
    for (const auto& location : _locations) {
        const std::string& assetPath = _manifest->TryMappingToAssetPath(location);
        const PackageAsset* asset = _manifest->TryGetPackageAsset(assetPath);
        if (!asset) continue;
        if (asset->BundleID < 0 || static_cast<size_t>(asset->BundleID) >= _manifest->BundleList.size()) continue;
        guids.push_back(_manifest->GetMainPackageBundle(asset->BundleID).FileHash);
    }
    return guids;
}

}  // namespace qel
