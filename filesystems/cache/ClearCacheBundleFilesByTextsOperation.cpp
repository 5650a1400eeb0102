/*
 * Runs the checks, the selection and the first deletions in one update, falling from step to step,
 * and then comes back only to the deleting step until the list is empty. A derived class takes
 * part through Select, which may rely on a non-null manifest and on filled texts.
 */
#include "filesystems/cache/ClearCacheBundleFilesByTextsOperation.h"

#include "filesystems/cache/DefaultCacheFileSystem.h"

namespace qel {

ClearCacheBundleFilesByTextsOperation::ClearCacheBundleFilesByTextsOperation(
    std::shared_ptr<DefaultCacheFileSystem> fileSystem, std::shared_ptr<const PackageManifest> manifest,
    std::any clearParam)
    : ClearCacheBundleFilesOperationBase(std::move(fileSystem)),
      _manifest(std::move(manifest)),
      _clearParam(std::move(clearParam)) {}

void ClearCacheBundleFilesByTextsOperation::InternalStart() { _steps = ESteps::CheckManifest; }

void ClearCacheBundleFilesByTextsOperation::InternalUpdate() {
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
            // Tested ahead of the parameter, so when both are unusable the manifest error is the
            // one reported.
            if (!_manifest) {
                _steps = ESteps::Done;
                Fail("Can not found active package manifest !");
                return;
            }
            _steps = ESteps::CheckArgs;
            [[fallthrough]];
        case ESteps::CheckArgs: {
            std::string error;
            // Fills _texts, which Select reads, so this step has to come before the selection.
            if (!ReadClearParam(_clearParam, _texts, error)) {
                _steps = ESteps::Done;
                Fail(std::move(error));
                return;
            }
            _steps = ESteps::GetClearCacheFiles;
            [[fallthrough]];
        }
        case ESteps::GetClearCacheFiles:
            // Select runs once per operation; a bundle recorded after this point is not
            // considered.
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

}  // namespace qel
