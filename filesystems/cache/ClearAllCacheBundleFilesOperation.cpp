/*
 * Takes the GUIDs of the recorded bundles once and lets the base class delete them over as many
 * updates as that needs. The weak file system is locked anew on each update, so its destruction
 * halfway ends the clear as failed.
 */
#include "filesystems/cache/ClearAllCacheBundleFilesOperation.h"

#include "filesystems/cache/DefaultCacheFileSystem.h"

namespace qel {

ClearAllCacheBundleFilesOperation::ClearAllCacheBundleFilesOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem)
    : ClearCacheBundleFilesOperationBase(std::move(fileSystem)) {}

void ClearAllCacheBundleFilesOperation::InternalStart() { _steps = ESteps::GetAllCacheFiles; }

void ClearAllCacheBundleFilesOperation::InternalUpdate() {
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
        case ESteps::GetAllCacheFiles:
            SetClearList(fileSystem->GetAllCachedBundleGUIDs());
            _steps = ESteps::ClearAllCacheFiles;
            [[fallthrough]];
        case ESteps::ClearAllCacheFiles:
            // Stays on this step while GUIDs remain; an empty list succeeds in this same update.
            if (!ClearSomeFiles(*fileSystem)) return;
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Succeeded);
            return;
    }
}

}  // namespace qel
