#pragma once
// Handle of a scene load. The resource manager sets PackageName when it
// hands the handle out, keeps it in its scene list and releases it when
// the engine unloads its scene. See HandleBase for ownership and
// validity. Main thread only.

#include "core/resource/HandleBase.h"

#include <memory>
#include <string>

namespace qel {

class UnloadSceneOperation;

namespace engine {
class Scene;
}

class SceneHandle : public HandleBase {
public:
    using HandleBase::HandleBase;

    HandleCompletedEvent<SceneHandle> Completed() { return {*this, _callback, "SceneHandle is invalid !"}; }
    void WaitForAsyncComplete();
    void InvokeCallback() override;

    // --- Result ---
    std::string SceneName() const;                       // "" when invalid
    std::shared_ptr<engine::Scene> SceneObject() const;  // null when invalid

    // --- Scene control ---
    // Makes the loaded scene active; false when invalid, not valid or not loaded.
    bool ActivateScene();
    // Lets a held-back scene activate; false when invalid or the load failed
    // before it had a scene provider.
    bool UnSuspend();
    // Scheduled under the request's package; fails at once for an invalid handle.
    std::shared_ptr<UnloadSceneOperation> UnloadAsync();

    const std::string& PackageName() const { return _packageName; }
    void SetPackageName(std::string packageName) { _packageName = std::move(packageName); }

private:
    Event<SceneHandle&> _callback;  // until the provider completes
    std::string _packageName;       // written by the resource manager
};

}  // namespace qel
