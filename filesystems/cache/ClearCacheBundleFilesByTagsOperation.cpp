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
    : ClearCacheBundleFilesOperationBase(std::move(fileSystem)),
      _manifest(std::move(manifest)),
      _clearParam(std::move(clearParam)) {}

void ClearCacheBundleFilesByTagsOperation::InternalStart() { _steps = ESteps::CheckManifest; }

void ClearCacheBundleFilesByTagsOperation::InternalUpdate() {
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
            if (!ReadClearParam(_clearParam, _tags, error)) {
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

std::vector<std::string> ClearCacheBundleFilesByTagsOperation::Select(const DefaultCacheFileSystem& fileSystem) const {
    std::vector<std::string> guids;
    const std::span<const std::string> tags(_tags);
    for (auto& guid : fileSystem.GetAllCachedBundleGUIDs()) {
        const PackageBundle* bundle = _manifest->TryGetPackageBundleByBundleGUID(guid);
        if (bundle && bundle->HasAnyTag(tags)) guids.push_back(std::move(guid));
    }
    return guids;
}

}  // namespace qel
