#pragma once
// One scene of the engine, as its scene value: made by SceneManager when a
// load is requested, valid from then until it is unloaded, loaded once it
// has been activated. Scenes compare by identity (the shared pointer); the
// empty scene value is a null pointer. Shared by the scene manager's list
// and whoever asked for it. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qel::engine {

class GameObject;

class Scene {
public:
    Scene(std::string path, int32_t handle);
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& Path() const { return _path; }  // as the bundle lists it
    const std::string& Name() const { return _name; }  // file name without extension
    int32_t Handle() const { return _handle; }         // unique per load
    bool IsValid() const { return _valid; }
    bool IsLoaded() const { return _loaded; }
    // Live root objects of the scene, in the world's order.
    std::vector<std::shared_ptr<GameObject>> GetRootGameObjects() const;

private:
    friend class SceneManager;

    std::string _path;
    std::string _name;
    int32_t _handle;
    bool _valid = true;    // cleared by SceneManager on unload
    bool _loaded = false;  // set by SceneManager on activation, cleared on unload
};

}  // namespace qel::engine
