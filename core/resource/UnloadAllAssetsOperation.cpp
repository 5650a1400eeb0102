#include "core/resource/UnloadAllAssetsOperation.h"

#include "core/resource/LoadBundleFileOperation.h"
#include "core/resource/PackageResourceManager.h"
#include "core/resource/ProviderOperation.h"
#include "engine/runtime/UnusedAssets.h"

#include <vector>

namespace qel {

UnloadAllAssetsOperation::UnloadAllAssetsOperation(std::shared_ptr<PackageResourceManager> resourceManager,
                                                   std::optional<UnloadAllAssetsOptions> options)
    : _resManager(std::move(resourceManager)), _options(options) {}

void UnloadAllAssetsOperation::InternalStart() { _steps = ESteps::CheckOptions; }

void UnloadAllAssetsOperation::InternalUpdate() {
    auto& manager = *_resManager;
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::CheckOptions:
            if (!_options) {
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Failed);
                SetError("UnloadAllAssetsOptions is null.");
                return;
            }
            if (_options->LockLoadOperationDuringUnload) manager.IsLoadOperationLocked = true;
            _steps = ESteps::ReleaseAll;
            [[fallthrough]];
        case ESteps::ReleaseAll:
            manager.SceneHandles.clear();
            if (_options->ReleaseAllHandles) {
                // A release may unload and erase providers: walk a snapshot.
                std::vector<std::shared_ptr<ProviderOperation>> providers;
                providers.reserve(manager.ActiveProviders.size());
                for (const auto& entry : manager.ActiveProviders) providers.push_back(entry.second);
                for (const auto& provider : providers) provider->ReleaseAllHandles();
            }
            _steps = ESteps::TryAbortLoader;
            [[fallthrough]];
        case ESteps::TryAbortLoader:
            for (const auto& entry : manager.ActiveBundleLoaders) entry.second->TryAbortLoader();
            _steps = ESteps::RequestForceDestroy;
            [[fallthrough]];
        case ESteps::RequestForceDestroy:
            for (const auto& entry : manager.ActiveProviders) entry.second->RequestForceDestroy();
            _steps = ESteps::CheckLoading;
            [[fallthrough]];
        case ESteps::CheckLoading: {
            for (const auto& entry : manager.ActiveProviders)
                if (!entry.second->IsDone()) return;
            // A file load that no provider drives any more is driven here,
            // so destroying its loader below cannot meet a load in flight.
            bool loading = false;
            for (const auto& entry : manager.ActiveBundleLoaders) {
                if (entry.second->Steps() != LoadBundleFileOperation::ESteps::LoadBundleFile) continue;
                entry.second->UpdateOperation();
                loading = loading || entry.second->Steps() == LoadBundleFileOperation::ESteps::LoadBundleFile;
            }
            if (loading) return;
            _steps = ESteps::DestroyAll;
            [[fallthrough]];
        }
        case ESteps::DestroyAll:
            for (const auto& entry : manager.ActiveProviders) entry.second->DestroyProvider();
            for (const auto& entry : manager.ActiveBundleLoaders) entry.second->DestroyLoader();
            manager.ActiveProviders.clear();
            manager.ActiveBundleLoaders.clear();
            manager.IsLoadOperationLocked = false;
            engine::UnusedAssets::UnloadUnusedAssets();  // started, not awaited
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Succeeded);
            return;
    }
}

}  // namespace qel
