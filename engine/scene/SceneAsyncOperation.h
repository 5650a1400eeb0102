#pragma once
// The engine's request to load or unload one scene asynchronously, made by
// SceneManager. The engine advances pending requests at the start of each
// frame, the higher Priority first: a request made in frame N finishes in
// frame N+1 at the earliest. A load whose activation is held back stops at
// progress 0.9 and does not finish until activation is allowed. Shared by
// the scene manager (while pending) and the caller. Main thread only.

#include "engine/scene/LoadSceneParameters.h"

#include <cstdint>
#include <memory>

namespace qel::engine {

class Scene;

class SceneAsyncOperation {
public:
    enum class EKind { Load, Unload };

    SceneAsyncOperation(EKind kind, std::shared_ptr<Scene> scene, int32_t startFrame)
        : _kind(kind), _scene(std::move(scene)), _startFrame(startFrame) {}
    SceneAsyncOperation(const SceneAsyncOperation&) = delete;
    SceneAsyncOperation& operator=(const SceneAsyncOperation&) = delete;

    // --- State ---
    bool IsDone() const { return _done; }
    float Progress() const { return _progress; }
    EKind Kind() const { return _kind; }
    const std::shared_ptr<Scene>& TargetScene() const { return _scene; }

    // --- Control ---
    bool AllowSceneActivation() const { return _allowSceneActivation; }
    void SetAllowSceneActivation(bool allow) { _allowSceneActivation = allow; }
    int32_t Priority() const { return _priority; }
    void SetPriority(int32_t priority) { _priority = priority; }
    // Finishes the request on the spot, as the engine does when the main
    // thread blocks on it; a held-back load is activated.
    void WaitForCompletion();

private:
    friend class SceneManager;

    EKind _kind;
    std::shared_ptr<Scene> _scene;
    int32_t _startFrame;                          // frame in which the request was made
    LoadSceneMode _mode = LoadSceneMode::Single;  // loads: how the scene activates
    int32_t _priority = 0;
    float _progress = 0.0f;  // written by SceneManager
    bool _allowSceneActivation = true;
    bool _done = false;  // written by SceneManager
};

}  // namespace qel::engine
