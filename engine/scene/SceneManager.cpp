/*
 * Keeps the scene list, the active scene and the pending requests in one process-wide state, and
 * moves scenes through it. A load first adds a valid but unloaded scene to the list; Activate then
 * marks it loaded, at once for LoadScene or through Finish for a request. Finish is reached from
 * Update, or directly from WaitForCompletion, and sends unload requests to UnloadNow. Unloaded
 * handlers run inside these calls and may call back in, so flags are set early and loops run over
 * copies.
 */
#include "engine/scene/SceneManager.h"

#include "engine/bundle/AssetBundle.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Object.h"
#include "engine/runtime/Player.h"
#include "engine/runtime/Time.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

namespace qel::engine {

namespace {

struct State {
    std::vector<std::shared_ptr<Scene>> scenes;  // valid scenes, in load order
    std::shared_ptr<Scene> active;
    std::vector<std::shared_ptr<SceneAsyncOperation>> pending;  // kept until finished
    std::vector<std::pair<uint64_t, SceneManager::SceneUnloadedHandler>> unloaded;
    // Tokens and handles are incremented before use, so the first is 1. Reset leaves both counters
    // alone, so values given out earlier are not reused.
    uint64_t lastToken = 0;
    int32_t lastHandle = 0;
};

State& S() {
    static State state;
    return state;
}

std::string StemOf(const std::string& path) { return std::filesystem::path(path).stem().string(); }

// The path under which a loaded bundle lists the scene, or "".
std::string FindScenePath(const std::string& sceneName) {
    // The first match in bundle order wins: "Main" finds "levels/Main.unity" by its stem, and a
    // second bundle's "other/Main.unity" is reachable only by its full path.
    for (const auto& bundle : AssetBundle::GetAllLoadedAssetBundles())
        for (const auto& path : bundle->GetAllScenePaths())
            if (path == sceneName || StemOf(path) == sceneName) return path;
    return {};
}

std::shared_ptr<Scene> NewScene(const std::string& sceneName) {
    const std::string path = FindScenePath(sceneName);
    if (path.empty()) {
        Log::Error("Scene '" + sceneName + "' couldn't be loaded because it is not listed by any loaded bundle");
        return nullptr;
    }
    auto scene = std::make_shared<Scene>(path, ++S().lastHandle);
    S().scenes.push_back(scene);
    return scene;
}

void RaiseUnloaded(const std::shared_ptr<Scene>& scene) {
    const auto handlers = S().unloaded;  // a handler may unsubscribe while raised
    for (const auto& entry : handlers) entry.second(scene);
}

}  // namespace

// The scene argument must not refer to an element of the scenes list, because the erase below
// shifts or destroys that element. Handlers run last, when the scene is already unlisted and a
// replacement, if there is one, is active.
void SceneManager::UnloadNow(const std::shared_ptr<Scene>& scene) {
    if (!scene->IsValid()) return;
    auto& s = S();
    for (const auto& object : scene->GetRootGameObjects()) Object::Destroy(object);
    scene->_valid = false;
    scene->_loaded = false;
    s.scenes.erase(std::remove(s.scenes.begin(), s.scenes.end(), scene), s.scenes.end());
    if (s.active == scene) {
        s.active = nullptr;
        // The earliest loaded scene in the list takes over. With A active, B still loading and C
        // loaded, unloading A makes C active; with no loaded scene left, active stays null.
        for (const auto& other : s.scenes)
            if (other->IsLoaded()) {
                s.active = other;
                break;
            }
    }
    RaiseUnloaded(scene);
}

void SceneManager::Activate(const std::shared_ptr<Scene>& scene, LoadSceneMode mode) {
    auto& s = S();
    scene->_loaded = true;
    if (mode == LoadSceneMode::Single) {
        // UnloadNow erases from the live list and its handlers may change it, so the loop walks a
        // copy, which also keeps each scene alive. Scenes still loading are passed over and can
        // activate later.
        const auto others = s.scenes;
        for (const auto& other : others)
            if (other != scene && other->IsLoaded()) UnloadNow(other);
        // Set after the loop because UnloadNow may have picked another scene in between: with A
        // active and B loaded, a Single load of C makes B active while A's handlers run.
        s.active = scene;
    } else if (!s.active) {
        s.active = scene;
    }
}

Scene::Scene(std::string path, int32_t handle) : _path(std::move(path)), _name(StemOf(_path)), _handle(handle) {}

std::vector<std::shared_ptr<GameObject>> Scene::GetRootGameObjects() const {
    std::vector<std::shared_ptr<GameObject>> roots;
    for (const auto& object : Player::Objects())
        if (!object->IsDestroyed() && !object->Parent() && object->GetScene().get() == this) roots.push_back(object);
    return roots;
}

std::shared_ptr<Scene> SceneManager::LoadScene(const std::string& sceneName, const LoadSceneParameters& parameters) {
    auto scene = NewScene(sceneName);
    if (scene) Activate(scene, parameters.loadSceneMode);
    return scene;
}

std::shared_ptr<SceneAsyncOperation> SceneManager::LoadSceneAsync(const std::string& sceneName,
                                                                  const LoadSceneParameters& parameters) {
    auto scene = NewScene(sceneName);
    if (!scene) return nullptr;
    auto operation =
        std::make_shared<SceneAsyncOperation>(SceneAsyncOperation::EKind::Load, std::move(scene), Time::FrameCount());
    operation->_mode = parameters.loadSceneMode;
    S().pending.push_back(operation);
    return operation;
}

bool SceneManager::CancelLoadAsync(SceneAsyncOperation& operation) {
    if (operation._done || operation._kind != SceneAsyncOperation::EKind::Load) return false;
    auto& s = S();
    // Update may be walking its own copy of the pending list, where this request remains; the done
    // flag makes it skip the request.
    operation._done = true;
    const auto scene = operation._scene;
    scene->_valid = false;
    scene->_loaded = false;
    s.scenes.erase(std::remove(s.scenes.begin(), s.scenes.end(), scene), s.scenes.end());
    // The list may hold the last reference to the request, so operation must not be read after
    // this erase.
    s.pending.erase(std::remove_if(s.pending.begin(), s.pending.end(),
                                   [&operation](const auto& op) { return op.get() == &operation; }),
                    s.pending.end());
    return true;
}

std::shared_ptr<SceneAsyncOperation> SceneManager::UnloadSceneAsync(const std::shared_ptr<Scene>& scene) {
    if (!scene || !scene->IsValid() || !scene->IsLoaded()) {
        Log::Error("Scene to unload is invalid or not loaded");
        return nullptr;
    }
    const auto& scenes = S().scenes;
    // Scenes still loading do not count: with A loaded and B pending, the count is 1 and unloading
    // A is refused.
    const auto loaded = std::count_if(scenes.begin(), scenes.end(), [](const auto& s) { return s->IsLoaded(); });
    if (loaded <= 1) {
        Log::Error("Unloading the last loaded scene " + scene->Name() + " is not supported");
        return nullptr;
    }
    auto operation =
        std::make_shared<SceneAsyncOperation>(SceneAsyncOperation::EKind::Unload, scene, Time::FrameCount());
    S().pending.push_back(operation);
    return operation;
}

uint64_t SceneManager::AddSceneUnloaded(SceneUnloadedHandler handler) {
    auto& s = S();
    s.unloaded.emplace_back(++s.lastToken, std::move(handler));
    return s.lastToken;
}

void SceneManager::RemoveSceneUnloaded(uint64_t token) {
    auto& handlers = S().unloaded;
    handlers.erase(
        std::remove_if(handlers.begin(), handlers.end(), [token](const auto& h) { return h.first == token; }),
        handlers.end());
}

std::shared_ptr<Scene> SceneManager::GetActiveScene() { return S().active; }

bool SceneManager::SetActiveScene(const std::shared_ptr<Scene>& scene) {
    if (!scene || !scene->IsValid() || !scene->IsLoaded()) return false;
    S().active = scene;
    return true;
}

int32_t SceneManager::SceneCount() { return static_cast<int32_t>(S().scenes.size()); }

std::shared_ptr<Scene> SceneManager::GetSceneAt(int32_t index) {
    const auto& scenes = S().scenes;
    if (index < 0 || static_cast<size_t>(index) >= scenes.size()) return nullptr;
    return scenes[static_cast<size_t>(index)];
}

void SceneManager::Finish(SceneAsyncOperation& operation) {
    if (operation._done) return;
    // Set before any scene work, so a handler that waits on this same request returns at once
    // instead of activating or unloading twice.
    operation._done = true;
    operation._progress = 1.0f;
    if (operation._kind == SceneAsyncOperation::EKind::Load) {
        // A scene unloaded while its load was pending stays unloaded.
        if (operation._scene->IsValid()) Activate(operation._scene, operation._mode);
    } else {
        UnloadNow(operation._scene);
    }
}

// Finish checks neither the activation flag nor the start frame, so this works even in the frame
// of the request. The finished request stays in the pending list until an Update sweeps it out.
void SceneAsyncOperation::WaitForCompletion() {
    _allowSceneActivation = true;
    SceneManager::Finish(*this);
}

void SceneManager::Update() {
    auto& s = S();
    if (s.pending.empty()) return;
    // Finishing may raise notifications that request more: work on a copy.
    auto pending = s.pending;
    // Stable, so equal priorities keep request order: priorities 0, 5, 0 run as the 5, then the
    // first 0, then the second.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const auto& a, const auto& b) { return a->Priority() > b->Priority(); });
    const int32_t frame = Time::FrameCount();
    for (const auto& operation : pending) {
        // A handler run earlier in this pass may have finished or cancelled a later entry. The
        // frame test holds back new requests: one made in frame 7 is skipped in 7 and can finish
        // from 8 on.
        if (operation->_done || operation->_startFrame == frame) continue;
        if (operation->_kind == SceneAsyncOperation::EKind::Load && !operation->_allowSceneActivation) {
            operation->_progress = 0.9f;
            continue;
        }
        Finish(*operation);
    }
    // Sweeps the live list rather than the copy, so requests added by handlers during the pass are
    // kept for a later frame.
    auto& live = S().pending;
    live.erase(std::remove_if(live.begin(), live.end(), [](const auto& op) { return op->IsDone(); }), live.end());
}

void SceneManager::Reset() {
    auto& s = S();
    // Callers may still hold these scenes, so each is marked invalid before the list lets go of
    // it; a load request finished afterwards then activates nothing.
    for (const auto& scene : s.scenes) {
        scene->_valid = false;
        scene->_loaded = false;
    }
    s.scenes.clear();
    s.active = nullptr;
    s.pending.clear();
    s.unloaded.clear();
}

}  // namespace qel::engine
