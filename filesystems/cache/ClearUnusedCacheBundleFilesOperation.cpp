/*
 * Compares the recorded bundles with the manifest and has the base class delete those it does not
 * contain. The manifest check, the comparison and the first deletions share one update; later
 * updates only go on deleting. The file system is locked on each update, and its loss ends the
 * clear as failed.
 */
#include "filesystems/cache/ClearUnusedCacheBundleFilesOperation.h"

#include "core/manifest/PackageManifest.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"

#include <string>
#include <vector>

namespace qel {

ClearUnusedCacheBundleFilesOperation::ClearUnusedCacheBundleFilesOperation(
    std::shared_ptr<DefaultCacheFileSystem> fileSystem, std::shared_ptr<const PackageManifest> manifest)
    : ClearCacheBundleFilesOperationBase(std::move(fileSystem)), _manifest(std::move(manifest)) {}

void ClearUnusedCacheBundleFilesOperation::InternalStart() { _steps = ESteps::CheckManifest; }

void ClearUnusedCacheBundleFilesOperation::InternalUpdate() {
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
            // Without a manifest there is nothing to compare with, so the clear fails before a
            // list is built.
            if (!_manifest) {
                _steps = ESteps::Done;
                Fail("Can not found active package manifest !");
                return;
            }
            _steps = ESteps::GetUnusedCacheFiles;
            [[fallthrough]];
        case ESteps::GetUnusedCacheFiles: {
            std::vector<std::string> unused;
            // With A, B and C recorded and a manifest listing B and D, the list becomes A and C; D
            // has no record and never enters it.
            for (auto& guid : fileSystem->GetAllCachedBundleGUIDs())
                if (!_manifest->ContainsBundleFile(guid)) unused.push_back(std::move(guid));
            SetClearList(std::move(unused));
            _steps = ESteps::ClearUnusedCacheFiles;
            [[fallthrough]];
        }
        case ESteps::ClearUnusedCacheFiles:
            if (!ClearSomeFiles(*fileSystem)) return;
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Succeeded);
            return;
    }
}

}  // namespace qel
