/*
 * Waits for a scene's load to end, then asks the engine to unload it and follows that request to
 * its end. An operation is built either from an error text, which its first update reports as the
 * failure, or from a scene provider, which takes it through WaitDone and UnLoadScene. Steps fall
 * through, so a scene that is already loaded is requested for unload in the first update.
 */
#include "core/resource/UnloadSceneOperation.h"

#include "core/resource/SceneProvider.h"
#include "core/utility/NotImplemented.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

#include <stdexcept>

namespace qel {

UnloadSceneOperation::UnloadSceneOperation(std::string error) : _error(std::move(error)) {
    // Without an error there is no scene to wait for: the operation would have nothing to run on.
    if (_error.empty()) throw std::invalid_argument("UnloadSceneOperation needs an error text or a scene provider");
}

// A null provider is refused too, since the cast of a null pointer gives null.
UnloadSceneOperation::UnloadSceneOperation(std::shared_ptr<ProviderOperation> provider)
    : _provider(std::move(provider)) {
    auto* scene = dynamic_cast<SceneProvider*>(_provider.get());
    if (!scene) throw NotImplemented("UnloadSceneOperation needs a scene provider");
    // Without this, a suspended load would not reach its end and WaitDone would wait on it
    // forever. The provider acts on the flag in its next pass.
    scene->UnSuspendLoad();
}

void UnloadSceneOperation::InternalStart() { _steps = ESteps::CheckError; }

void UnloadSceneOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::CheckError:
            if (!_error.empty()) {
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Failed);
                SetError(_error);
                return;
            }
            _steps = ESteps::WaitDone;
            [[fallthrough]];
        case ESteps::WaitDone: {
            // Done covers failure as well as success; a failed load is sorted out by the scene
            // checks below.
            if (!_provider->IsDone()) return;
            const auto& scene = _provider->SceneObject();
            // SceneProvider stores a scene only when its load succeeded, so a failed load ends
            // here with the scene error and not with the load's own error.
            if (!scene || !scene->IsValid()) {
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Failed);
                SetError("Scene is invalid !");
                return;
            }
            if (!scene->IsLoaded()) {
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Failed);
                SetError("Scene is not loaded !");
                return;
            }
            _steps = ESteps::UnLoadScene;
            [[fallthrough]];
        }
        case ESteps::UnLoadScene:
            // _asyncOp is kept between updates, so the engine gets one unload request however many
            // frames it takes.
            if (!_asyncOp) {
                _asyncOp = engine::SceneManager::UnloadSceneAsync(_provider->SceneObject());
                // A null operation means the engine did not start the unload, so there is nothing
                // to wait for.
                if (!_asyncOp) {
                    _steps = ESteps::Done;
                    SetStatus(EOperationStatus::Failed);
                    SetError("Unload scene failed, see the console logs !");
                    return;
                }
            }
            SetProgress(_asyncOp->Progress());
            if (!_asyncOp->IsDone()) return;
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Succeeded);
            return;
    }
}

std::string UnloadSceneOperation::InternalGetDesc() const {
    // An operation built from an error has no provider, and its description ends with an empty
    // name.
    return "SceneName : " + (_provider ? _provider->SceneName() : std::string());
}

}  // namespace qel
