/*
 * Runs the scene load of one provider on top of its loaded bundle. Each pass of
 * ProcessBundleResult creates the load if there is none, lets it activate unless it is suspended,
 * updates it and turns its state into a step status. _suspendLoad links the passes to
 * UnSuspendLoad, which may clear it between two of them.
 */
#include "core/resource/SceneProvider.h"

#include "core/filesystem/BundleResult.h"
#include "core/filesystem/FSLoadSceneOperation.h"
#include "core/manifest/AssetInfo.h"

#include <filesystem>

namespace qel {

SceneProvider::SceneProvider(const std::shared_ptr<PackageResourceManager>& manager, std::string providerKey,
                             std::shared_ptr<AssetInfo> assetInfo, std::shared_ptr<LoadBundleFileOperation> mainLoader,
                             std::vector<std::shared_ptr<LoadBundleFileOperation>> dependLoaders,
                             const engine::LoadSceneParameters& loadParams, bool suspendLoad)
    : ProviderOperation(manager, std::move(providerKey), std::move(assetInfo), std::move(mainLoader),
                        std::move(dependLoaders)),
      _loadParams(loadParams),
      _suspendLoad(suspendLoad) {
    // The scene name is the file name without its folder and last extension:
    // "scenes/level.one.scene" gives "level.one". It is set here, so it is known before anything
    // has loaded.
    _sceneName = std::filesystem::path(MainAssetInfo()->AssetPath()).stem().string();
}

ProviderOperation::StepStatus SceneProvider::ProcessBundleResult() {
    // Later passes find the operation set and go on with it, so the scene is requested once.
    if (!_loadSceneOp) {
        _loadSceneOp = BundleResultObject()->LoadSceneOperation(MainAssetInfo(), _loadParams, _suspendLoad);
        _loadSceneOp->StartOperation();
        AddChildOperation(_loadSceneOp);
    }
    if (IsWaitForAsyncComplete()) _loadSceneOp->WaitForAsyncComplete();
    // A load held back until UnSuspend would keep an unload of all assets
    // waiting for good (its handle may be released already): let it finish.
    if (!_suspendLoad || ForceDestroyRequested()) _loadSceneOp->UnSuspendLoad();
    // Updated before progress and IsDone are read, so a load that ends in this update is reported
    // in the same pass.
    _loadSceneOp->UpdateOperation();
    SetProgress(_loadSceneOp->Progress());
    if (!_loadSceneOp->IsDone()) return {};
    if (_loadSceneOp->Status() != EOperationStatus::Succeeded) return {EOperationStatus::Failed, _loadSceneOp->Error()};
    _sceneObject = _loadSceneOp->Result;
    return {EOperationStatus::Succeeded, {}};
}

// Ends the load while the pointer still names it, then lets go; a scene already stored in
// _sceneObject is not touched here.
void SceneProvider::ReleaseLoadOperation() {
    EndDroppedOperation(_loadSceneOp);
    _loadSceneOp.reset();
}

}  // namespace qel
