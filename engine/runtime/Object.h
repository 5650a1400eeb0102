#pragma once
// Engine objects: the base object, scene objects (GameObject) and their
// behaviour components.
//
// Objects are shared; the player's world holds every live GameObject
// strongly until it is destroyed. Destroy() takes effect at the end of the
// current frame (as engines do), but the object reports IsDestroyed() at once.
// A GameObject made by Create or Instantiate lives in the world and in the
// active scene; one made by its constructor alone (a template loaded from a
// bundle) is in neither. Parents and children refer to each other weakly:
// the world owns both. Destroying a parent destroys its children.
// Main thread only.

#include "engine/runtime/Math.h"
#include "engine/runtime/Type.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qel::engine {

class GameObject;
class Scene;

class Object : public std::enable_shared_from_this<Object> {
public:
    using TypeSelf = Object;  // the root: no base type

    explicit Object(std::string name = {}) : _name(std::move(name)) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }
    bool IsDestroyed() const { return _destroyed; }
    // The object's kind; kinds declare theirs with QEL_ENGINE_OBJECT_TYPE.
    virtual const Type* GetType() const { return TypeOf<Object>(); }

    // Marks the object destroyed; a GameObject leaves the world at the end of the frame.
    static void Destroy(const std::shared_ptr<Object>& object);
    static void DontDestroyOnLoad(const std::shared_ptr<Object>& object);

protected:
    virtual void OnDestroy() {}

private:
    std::string _name;
    bool _destroyed = false;  // set by Destroy
};

// A behaviour attached to a GameObject. While it is enabled and its object
// is active in the hierarchy, the player calls Update once per frame and
// LateUpdate after every component's Update of that frame. OnEnable runs
// when it becomes live (attached to an active object, enabled, its object
// or a parent activated); OnDisable when it stops being live (disabled,
// deactivated, its object destroyed). Main thread only.
class Component {
public:
    virtual ~Component() = default;
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    GameObject* Owner() const { return _owner; }

    bool Enabled() const { return _enabled; }
    void SetEnabled(bool enabled);
    // Enabled, on an object active in the hierarchy and not destroyed.
    bool IsActiveAndEnabled() const { return _live; }

private:
    friend class GameObject;
    void Refresh();  // calls OnEnable or OnDisable when the live state changes

    GameObject* _owner = nullptr;  // the owner outlives its components
    bool _enabled = true;          // written by SetEnabled
    bool _live = false;            // written by Refresh: OnEnable ran and OnDisable has not
};

class GameObject : public Object {
    QEL_ENGINE_OBJECT_TYPE(GameObject, Object)

    // Creates the object in the world.
    static std::shared_ptr<GameObject> Create(std::string name);
    explicit GameObject(std::string name) : Object(std::move(name)) {}
    // A template as a bundle stores it (registered as an object kind); the payload is not read.
    GameObject(const std::string& name, std::span<const uint8_t> /*payload*/) : Object(name) {}
    // Freed without Destroy (a loose object, the last reference dropped):
    // its live components still get OnDisable.
    ~GameObject() override;

    // --- Cloning ---
    // The clone (named "<name>(Clone)", with copies of the children) enters
    // the world and the active scene. Without a position it keeps the
    // original's placement: as its world placement without a parent, as its
    // local placement under a parent unless worldPositionStays.
    static std::shared_ptr<GameObject> Instantiate(const std::shared_ptr<GameObject>& original);
    static std::shared_ptr<GameObject> Instantiate(const std::shared_ptr<GameObject>& original,
                                                   const std::shared_ptr<GameObject>& parent,
                                                   bool worldPositionStays = false);
    static std::shared_ptr<GameObject> Instantiate(const std::shared_ptr<GameObject>& original, const Vector3& position,
                                                   const Quaternion& rotation);
    static std::shared_ptr<GameObject> Instantiate(const std::shared_ptr<GameObject>& original, const Vector3& position,
                                                   const Quaternion& rotation,
                                                   const std::shared_ptr<GameObject>& parent);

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
    // Enables or disables the components of the object and of its children.
    void SetActive(bool active);
    // Active itself and every parent up the chain.
    bool ActiveInHierarchy() const;
    bool IsPersistent() const { return _persistent; }
    void SetPersistent(bool persistent) { _persistent = persistent; }

    // --- Hierarchy and placement ---
    std::shared_ptr<GameObject> Parent() const { return _parent.lock(); }
    std::vector<std::shared_ptr<GameObject>> Children() const;
    // Null parent makes the object a root again; worldPositionStays keeps its world placement.
    void SetParent(const std::shared_ptr<GameObject>& parent, bool worldPositionStays = true);
    const Vector3& LocalPosition() const { return _localPosition; }
    const Quaternion& LocalRotation() const { return _localRotation; }
    Vector3 Position() const;     // world
    Quaternion Rotation() const;  // world
    void SetLocalPositionAndRotation(const Vector3& position, const Quaternion& rotation);
    void SetPositionAndRotation(const Vector3& position, const Quaternion& rotation);  // world
    // The scene the object (or its root) belongs to; null for templates and persistent objects.
    std::shared_ptr<Scene> GetScene() const;

protected:
    void OnDestroy() override;

private:
    void AttachComponent(std::unique_ptr<Component> component);
    void RefreshComponents();  // this object's and its children's, after an activity change
    static std::shared_ptr<GameObject> Clone(const GameObject& original, const std::shared_ptr<GameObject>& parent);

    std::vector<std::unique_ptr<Component>> _components;  // owned; destroyed with the object
    bool _active = true;
    bool _persistent = false;  // set by DontDestroyOnLoad
    Vector3 _localPosition;
    Quaternion _localRotation;
    std::weak_ptr<GameObject> _parent;                 // weak: the world owns the parent
    std::vector<std::weak_ptr<GameObject>> _children;  // weak: the world owns the children
    std::weak_ptr<Scene> _scene;                       // set on entering the world; roots only
};

}  // namespace qel::engine
