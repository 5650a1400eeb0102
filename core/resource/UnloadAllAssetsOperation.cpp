/*
 * Runs a package teardown as a chain of steps that fall through within one update. Only
 * CheckLoading can return early and be entered again on the next update; the steps before it run
 * once. The order matters: handles are released and loaders told to abort first, then providers
 * are asked to end, and nothing is destroyed until no provider or file load is still running. The
 * manager's provider and loader maps are the state all steps share.
 */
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
            // Checked before anything else, so the later steps may dereference _options. Failing
            // here comes before the lock is taken, so there is nothing to undo.
            if (!_options) {
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Failed);
                SetError("UnloadAllAssetsOptions is null.");
                return;
            }
            // The lock taken here is held across every waiting update and is given back in
            // DestroyAll.
            if (_options->LockLoadOperationDuringUnload) manager.SetLoadOperationLocked(true);
            _steps = ESteps::ReleaseAll;
            [[fallthrough]];
        case ESteps::ReleaseAll:
            // The manager's scene handle list is emptied even when the caller chose not to release
            // all handles.
            manager.ClearSceneHandles();
            if (_options->ReleaseAllHandles) {
                // A release may unload and erase providers: walk a snapshot.
                std::vector<std::shared_ptr<ProviderOperation>> providers;
                // The snapshot holds strong pointers, so a provider erased from the map by an
                // earlier release is still alive when its turn comes.
                providers.reserve(manager.ActiveProviders().size());
                for (const auto& [key, provider] : manager.ActiveProviders()) providers.push_back(provider);
                for (const auto& provider : providers) provider->ReleaseAllHandles();
            }
            _steps = ESteps::TryAbortLoader;
            [[fallthrough]];
        case ESteps::TryAbortLoader:
            for (const auto& [name, loader] : manager.ActiveBundleLoaders()) loader->TryAbortLoader();
            _steps = ESteps::RequestForceDestroy;
            [[fallthrough]];
        case ESteps::RequestForceDestroy:
            for (const auto& [key, provider] : manager.ActiveProviders()) provider->RequestForceDestroy();
            _steps = ESteps::CheckLoading;
            [[fallthrough]];
        case ESteps::CheckLoading: {
            // Providers made while we wait ask again: one that idles with no
            // handle would otherwise never end, and neither would we.
            bool waiting = false;
            // The loop does not stop at the first unfinished provider, because each one has to
            // receive the request. With three providers of which the first is still running, the
            // other two are asked as well before the step returns.
            for (const auto& [key, provider] : manager.ActiveProviders()) {
                provider->RequestForceDestroy();
                waiting = waiting || !provider->IsDone();
            }
            // _steps is still CheckLoading, so the next update repeats this scan and picks up
            // providers added since.
            if (waiting) return;
            // A file load that no provider drives any more is driven here,
            // so destroying its loader below cannot meet a load in flight.
            bool loading = false;
            // Reached only when all providers are done. The update stands before the || test, so
            // each loader in its file load step advances once per pass, even after another was
            // found still loading.
            for (const auto& [name, loader] : manager.ActiveBundleLoaders()) {
                if (loader->Steps() != LoadBundleFileOperation::ESteps::LoadBundleFile) continue;
                loader->UpdateOperation();
                loading = loading || loader->Steps() == LoadBundleFileOperation::ESteps::LoadBundleFile;
            }
            if (loading) return;
            _steps = ESteps::DestroyAll;
            [[fallthrough]];
        }
        case ESteps::DestroyAll:
            // Destroying leaves both maps to be cleared together afterwards. Providers go before
            // the loaders whose bundles they were loaded from.
            for (const auto& [key, provider] : manager.ActiveProviders()) provider->DestroyProvider();
            for (const auto& [name, loader] : manager.ActiveBundleLoaders()) loader->DestroyLoader();
            manager.ClearProvidersAndLoaders();
            // Comes after the maps are cleared, so a new load starts from an empty manager. It
            // runs whether or not the options asked for the lock.
            manager.SetLoadOperationLocked(false);
            engine::UnusedAssets::UnloadUnusedAssets();  // started, not awaited
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Succeeded);
            return;
    }
}

}  // namespace qel
