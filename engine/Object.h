#pragma once
// Engine objects: the base object, scene objects (GameObject) and their
// behaviour components.
//
// Objects are shared; the player's world holds every live GameObject
// strongly until it is destroyed. Destroy() takes effect at the end of the
// current frame (as engines do), but the object reports IsDestroyed() at once.
// Main thread only.

#include <memory>
#include <string>
#include <vector>

namespace qel::engine {

class GameObject;

class Object : public std::enable_shared_from_this<Object> {
public:
    explicit Object(std::string name = {}) : _name(std::move(name)) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }
    bool IsDestroyed() const { return _destroyed; }

    // Marks the object destroyed; a GameObject leaves the world at the end of the frame.
    static void Destroy(const std::shared_ptr<Object>& object);
    static void DontDestroyOnLoad(const std::shared_ptr<Object>& object);

protected:
    virtual void OnDestroy() {}

private:
    std::string _name;
    bool _destroyed = false;  // set by Destroy
};

// A behaviour attached to a GameObject; the player calls Update once per frame.
class Component {
public:
    virtual ~Component() = default;
    virtual void Update() {}
    GameObject* Owner() const { return _owner; }

private:
    friend class GameObject;
    GameObject* _owner = nullptr;  // the owner outlives its components
};

class GameObject : public Object {
public:
    // Creates the object in the world.
    static std::shared_ptr<GameObject> Create(std::string name);
    explicit GameObject(std::string name) : Object(std::move(name)) {}

    template <typename T, typename... Args>
    T* AddComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        AttachComponent(std::move(component));
        return raw;
    }
    template <typename T>
    T* GetComponent() const {
        for (const auto& c : _components)
            if (auto* typed = dynamic_cast<T*>(c.get())) return typed;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return _components; }

    bool ActiveSelf() const { return _active; }
    void SetActive(bool active) { _active = active; }
    bool IsPersistent() const { return _persistent; }
    void SetPersistent(bool persistent) { _persistent = persistent; }

private:
    void AttachComponent(std::unique_ptr<Component> component);

    std::vector<std::unique_ptr<Component>> _components;  // owned; destroyed with the object
    bool _active = true;
    bool _persistent = false;  // set by DontDestroyOnLoad
};

}  // namespace qel::engine
