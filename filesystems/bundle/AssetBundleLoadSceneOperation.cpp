/*
 * Loads a scene by path, either synchronously when a wait is running or through an engine
 * operation polled on each update. LoadScene starts the load and falls through to CheckResult,
 * which passes on progress and finally tests the scene itself. The choice between the two ways is
 * made once, but a wait that begins later can still force a running asynchronous load to finish.
 */
#include "filesystems/bundle/AssetBundleLoadSceneOperation.h"

#include "core/manifest/AssetInfo.h"
#include "core/utility/QelLogger.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace qel {

AssetBundleLoadSceneOperation::AssetBundleLoadSceneOperation(std::shared_ptr<AssetInfo> assetInfo,
                                                             const engine::LoadSceneParameters& loadParams,
                                                             bool suspendLoad)
    : _assetInfo(std::move(assetInfo)), _loadParams(loadParams), _suspendLoad(suspendLoad) {}

void AssetBundleLoadSceneOperation::InternalStart() { _steps = ESteps::LoadScene; }

void AssetBundleLoadSceneOperation::InternalUpdate() {
    const std::string& path = _assetInfo->AssetPath();
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::LoadScene:
            if (IsWaitForAsyncComplete()) {
                Result = engine::SceneManager::LoadScene(path, _loadParams);
            } else {
                _asyncOperation = engine::SceneManager::LoadSceneAsync(path, _loadParams);
                // A null handle means the engine did not start the load, so the step ends before
                // anything below uses it.
                if (!_asyncOperation) {
                    const std::string error = "Failed to load scene : " + path;
                    QelLogger::Error(error);
                    _steps = ESteps::Done;
                    SetStatus(EOperationStatus::Failed);
                    SetError(error);
                    return;
                }
                _asyncOperation->SetAllowSceneActivation(!_suspendLoad);
                _asyncOperation->SetPriority(100);
                // Takes the last scene in the list as the one just requested, so this must
                // directly follow the load call. If the new scene brings the count to 3, index 2
                // is read.
                Result = engine::SceneManager::GetSceneAt(engine::SceneManager::SceneCount() - 1);
            }
            _steps = ESteps::CheckResult;
            [[fallthrough]];
        case ESteps::CheckResult:
            // The synchronous way leaves this handle empty and goes straight to the scene test in
            // the same update.
            if (_asyncOperation) {
                if (IsWaitForAsyncComplete()) {
                    QelLogger::Error("The scene is loading asyn !");
                    // Finish the load now rather than report a scene that is still loading.
                    _asyncOperation->WaitForCompletion();
                } else {
                    // Looked at on each update: a load still held back is let through as soon as
                    // _suspendLoad is false.
                    if (!_asyncOperation->AllowSceneActivation() && !_suspendLoad)
                        _asyncOperation->SetAllowSceneActivation(true);
                    SetProgress(_asyncOperation->Progress());
                    if (!_asyncOperation->IsDone()) return;
                }
            }
            _steps = ESteps::Done;
            // The end of the engine operation is not taken as proof of success; the scene must
            // exist, be valid and be loaded.
            if (Result && Result->IsValid() && Result->IsLoaded()) {
                SetStatus(EOperationStatus::Succeeded);
                return;
            }
            {
                const std::string error = "The loaded scene is invalid : " + path;
                QelLogger::Error(error);
                SetStatus(EOperationStatus::Failed);
                SetError(error);
            }
            return;
    }
}

// Touches the engine only if an asynchronous load was started; a synchronous one leaves no handle
// to cancel.
void AssetBundleLoadSceneOperation::InternalAbort() {
    // Nobody would activate a held-back engine load now: it would stay
    // pending for good with its scene listed.
    if (_asyncOperation) engine::SceneManager::CancelLoadAsync(*_asyncOperation);
    _steps = ESteps::Done;
}

// One update is enough during a wait: a load not yet started runs synchronously, and a running one
// is completed by WaitForCompletion, so no branch returns early to poll.
void AssetBundleLoadSceneOperation::InternalWaitForAsyncComplete() { InternalUpdate(); }

}  // namespace qel
