#pragma once
// The engine's scene management: loads the scenes that loaded bundles list
// (synchronously, or asynchronously with activation that can be held
// back), keeps the list of scenes with the active one, unloads one scene
// asynchronously and raises the scene-unloaded notification.
//
// A scene is named by its path as a bundle lists it, or by its file name
// without extension. Activating a Single load unloads every other loaded
// scene; an unloaded scene destroys its objects (persistent ones stay) and
// the notification is raised once for it. The last loaded scene cannot be
// unloaded. Player::RunFrame calls Update() at the start of each frame.
// Main thread only.

#include "engine/scene/LoadSceneParameters.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsyncOperation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qel::engine {

class SceneManager {
public:
    using SceneUnloadedHandler = std::function<void(const std::shared_ptr<Scene>&)>;

    // --- Loading ---
    // The loaded scene, or null (error in the engine log) when no loaded bundle lists it.
    static std::shared_ptr<Scene> LoadScene(const std::string& sceneName, const LoadSceneParameters& parameters);
    // The pending request, or null (error in the engine log) when no loaded
    // bundle lists the scene. The scene joins the list at once, valid but not loaded.
    static std::shared_ptr<SceneAsyncOperation> LoadSceneAsync(const std::string& sceneName,
                                                               const LoadSceneParameters& parameters);
    // Drops a load request that has not finished: its scene leaves the list
    // unloaded and never activates; no notification, it was never loaded.
    // False (nothing changes) for a finished request or an unload.
    static bool CancelLoadAsync(SceneAsyncOperation& operation);

    // --- Unloading ---
    // The pending request, or null (error in the engine log) for a scene
    // that is not valid and loaded, or that is the only loaded scene.
    static std::shared_ptr<SceneAsyncOperation> UnloadSceneAsync(const std::shared_ptr<Scene>& scene);
    static uint64_t AddSceneUnloaded(SceneUnloadedHandler handler);  // returns a token
    static void RemoveSceneUnloaded(uint64_t token);

    // --- Scenes ---
    static std::shared_ptr<Scene> GetActiveScene();  // null while no scene is loaded
    // False for a scene that is not valid and loaded.
    static bool SetActiveScene(const std::shared_ptr<Scene>& scene);
    static int32_t SceneCount();  // valid scenes, loading ones included
    static std::shared_ptr<Scene> GetSceneAt(int32_t index);

    // --- Player ---
    static void Update();  // advances pending requests
    static void Reset();   // tests: forget every scene and request, no notifications

private:
    friend class SceneAsyncOperation;
    static void Finish(SceneAsyncOperation& operation);
    static void Activate(const std::shared_ptr<Scene>& scene, LoadSceneMode mode);
    static void UnloadNow(const std::shared_ptr<Scene>& scene);
};

}  // namespace qel::engine
