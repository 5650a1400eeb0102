/*
 * Frees unneeded providers and bundle loaders in repeated passes over the manager's loader map.
 * InternalStart loads the pass counter, and InternalUpdate runs passes until it reaches zero or
 * the frame's time is used up, continuing from the counter on the next update.
 */
#include "core/resource/UnloadUnusedAssetsOperation.h"

#include "core/operations/OperationSystem.h"
#include "core/resource/LoadBundleFileOperation.h"
#include "core/resource/PackageResourceManager.h"

#include <fmt/format.h>

#include <vector>

namespace qel {

UnloadUnusedAssetsOperation::UnloadUnusedAssetsOperation(std::shared_ptr<PackageResourceManager> resourceManager,
                                                         int32_t loopCount)
    : _resManager(std::move(resourceManager)), _loopCount(loopCount) {}

void UnloadUnusedAssetsOperation::InternalStart() {
    _loopCounter = _loopCount;
    _steps = ESteps::UnloadUnused;
}

void UnloadUnusedAssetsOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::UnloadUnused:
            // A count of zero or less runs no pass and still succeeds.
            while (_loopCounter > 0) {
                --_loopCounter;
                RunPass();
                if (!IsWaitForAsyncComplete() && OperationSystem::IsBusy()) {
                    // Yields only if passes are left. With three passes and a busy scheduler, the
                    // first two updates return with 2 and 1 left; the third reaches 0 and
                    // completes at once, not a frame later.
                    if (_loopCounter > 0) return;
                    break;
                }
            }
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Succeeded);
            return;
    }
}

// Works in three sweeps: drop providers, collect the loaders that can go, then destroy them.
// Collecting first keeps RemoveLoader from erasing map entries while the map is being walked.
void UnloadUnusedAssetsOperation::RunPass() {
    auto& manager = *_resManager;
    std::vector<std::shared_ptr<LoadBundleFileOperation>> destroyable;
    destroyable.reserve(manager.ActiveBundleLoaders().size());
    // Providers go first; that edits only the provider map.
    for (const auto& [name, loader] : manager.ActiveBundleLoaders()) loader->TryDestroyProviders();
    for (const auto& [name, loader] : manager.ActiveBundleLoaders())
        if (loader->CanDestroyLoader()) destroyable.push_back(loader);
    for (const auto& loader : destroyable) {
        // The name is copied before the loader is destroyed because RemoveLoader needs it
        // afterwards. The strong pointer in destroyable keeps the loader alive past its removal
        // from the map.
        const std::string name = loader->TargetBundleInfo().Bundle().BundleName;
        loader->DestroyLoader();
        manager.RemoveLoader(name);
    }
}

void UnloadUnusedAssetsOperation::InternalWaitForAsyncComplete() {
    while (!ExecuteWhileDone()) {}
    _steps = ESteps::Done;
}

std::string UnloadUnusedAssetsOperation::InternalGetDesc() const { return fmt::format("LoopCount : {0}", _loopCount); }

}  // namespace qel
