/*
 * Lets a caller wait for, activate, resume or unload a scene through the provider behind its
 * handle. Each call checks validity before touching the provider. UnSuspend and UnloadAsync also
 * look at the provider's concrete type, because a refused request is backed by a FailedProvider
 * that has no scene.
 */
#include "core/resource/SceneHandle.h"

#include "core/manifest/AssetInfo.h"
#include "core/operations/OperationSystem.h"
#include "core/resource/FailedProvider.h"
#include "core/resource/SceneProvider.h"
#include "core/resource/UnloadSceneOperation.h"
#include "core/utility/NotImplemented.h"
#include "core/utility/QelLogger.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace qel {

void SceneHandle::WaitForAsyncComplete() {
    if (IsValidWithWarning()) _provider->WaitForAsyncComplete();
}

void SceneHandle::InvokeCallback() { HandleCompletedEvent<SceneHandle>::Raise(*this, _callback); }

std::string SceneHandle::SceneName() const { return IsValidWithWarning() ? _provider->SceneName() : std::string(); }

std::shared_ptr<engine::Scene> SceneHandle::SceneObject() const {
    return IsValidWithWarning() ? _provider->SceneObject() : nullptr;
}

bool SceneHandle::ActivateScene() {
    if (!IsValidWithWarning()) return false;
    const auto& scene = _provider->SceneObject();
    // A null scene, as before the load has produced one, ends this test early and is logged with
    // an empty name.
    if (scene && scene->IsValid() && scene->IsLoaded()) return engine::SceneManager::SetActiveScene(scene);
    QelLogger::Warning("Scene is invalid or not loaded : " + (scene ? scene->Name() : std::string()));
    return false;
}

bool SceneHandle::UnSuspend() {
    if (!IsValidWithWarning()) return false;
    if (auto* scene = dynamic_cast<SceneProvider*>(_provider.get())) {
        scene->UnSuspendLoad();
        return true;
    }
    // A request refused before it had a scene provider has nothing to hold back.
    if (dynamic_cast<FailedProvider*>(_provider.get())) return false;
    // Reached only by a valid handle whose provider is neither of the two kinds tested above.
    throw NotImplemented("SceneHandle::UnSuspend");
}

std::shared_ptr<UnloadSceneOperation> SceneHandle::UnloadAsync() {
    std::shared_ptr<UnloadSceneOperation> operation;
    if (!IsValidWithWarning())
        operation = std::make_shared<UnloadSceneOperation>(std::string("SceneHandle is invalid."));
    else if (dynamic_cast<FailedProvider*>(_provider.get()))
        operation = std::make_shared<UnloadSceneOperation>(std::string("Scene is invalid !"));  // never had a scene
    else operation = std::make_shared<UnloadSceneOperation>(_provider);
    // Operations built from an error text are started too, so the caller gets an operation in
    // every case. This reads _assetInfo even when the handle is invalid, so it must still be set
    // then.
    OperationSystem::StartOperation(_assetInfo->PackageName(), operation);
    return operation;
}

}  // namespace qel
