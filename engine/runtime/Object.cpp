/*
 * Carries scene objects through creation, parenting, activation, cloning and destruction. Whether
 * a component is live is derived rather than set: enabling, activation, reparenting and
 * destruction all end in Component::Refresh, which compares the derived state with the stored one
 * and fires OnEnable or OnDisable on a change. Placement is stored relative to the parent, and
 * world values are computed by walking up the weak parent links, so an object whose parent has
 * been freed behaves as a root.
 */
#include "engine/runtime/Object.h"

#include "engine/runtime/Log.h"
#include "engine/runtime/Player.h"
#include "engine/scene/SceneManager.h"

#include <algorithm>
#include <exception>

namespace qel::engine {

void Object::Destroy(const std::shared_ptr<Object>& object) {
    if (!object || object->_destroyed) return;
    // Marked before OnDestroy runs: a callback that destroys the same object again stops at the
    // check above, and Refresh already sees the owner as destroyed.
    object->_destroyed = true;
    object->OnDestroy();
}

void Object::DontDestroyOnLoad(const std::shared_ptr<Object>& object) {
    if (auto go = std::dynamic_pointer_cast<GameObject>(object)) go->SetPersistent(true);
}

std::shared_ptr<GameObject> GameObject::Create(std::string name) {
    auto object = std::make_shared<GameObject>(std::move(name));
    object->_scene = SceneManager::GetActiveScene();
    Player::Register(object);
    return object;
}

void Component::SetEnabled(bool enabled) {
    _enabled = enabled;
    Refresh();
}

void Component::Refresh() {
    const bool live = _enabled && _owner && !_owner->IsDestroyed() && _owner->ActiveInHierarchy();
    if (live == _live) return;
    // Stored before the callback: a component that disables itself inside OnEnable re-enters
    // Refresh, which must find it live to answer with OnDisable.
    _live = live;
    if (live) OnEnable();
    else OnDisable();
}

GameObject::~GameObject() {
    // OnDisable is where a component takes back what it handed out (a
    // message callback holding `this`); skipping it would leave that
    // pointing at a freed component.
    for (size_t i = 0; i < _components.size(); ++i) {
        Component& component = *_components[i];
        if (!component._live) continue;
        // Refresh would not do here: an object freed without Destroy is not marked destroyed, so
        // its components would still count as live and get no OnDisable.
        component._live = false;
        try {
            component.OnDisable();
        } catch (const std::exception& e) {
            Log::Exception(e);  // a destructor must not throw
        } catch (...) {
            Log::Error("OnDisable threw a non-standard exception");
        }
    }
}

void GameObject::AttachComponent(std::unique_ptr<Component> component) {
    // The owner must be set first: Refresh treats a component without one as not live and would
    // skip OnEnable.
    component->_owner = this;
    _components.push_back(std::move(component));
    _components.back()->Refresh();
}

void GameObject::SetActive(bool active) {
    if (_active == active) return;
    _active = active;
    RefreshComponents();
}

void GameObject::RefreshComponents() {
    // By index: a callback may add a component to this object.
    for (size_t i = 0; i < _components.size(); ++i) _components[i]->Refresh();
    // Children returns a separate list of strong references, so a callback that reparents or drops
    // a child cannot upset this loop.
    for (const auto& child : Children()) child->RefreshComponents();
}

bool GameObject::ActiveInHierarchy() const {
    if (!_active) return false;
    const auto parent = _parent.lock();
    return !parent || parent->ActiveInHierarchy();
}

std::vector<std::shared_ptr<GameObject>> GameObject::Children() const {
    std::vector<std::shared_ptr<GameObject>> children;
    for (const auto& child : _children)
        if (auto live = child.lock(); live && !live->IsDestroyed()) children.push_back(live);
    return children;
}

std::shared_ptr<Scene> GameObject::GetScene() const {
    // A child answers with its root's scene; its own _scene counts only while it has no parent.
    if (const auto parent = _parent.lock()) return parent->GetScene();
    if (_persistent) return nullptr;
    auto scene = _scene.lock();
    return scene && scene->IsValid() ? scene : nullptr;
}

Vector3 GameObject::Position() const {
    const auto parent = _parent.lock();
    return parent ? parent->Position() + parent->Rotation() * _localPosition : _localPosition;
}

Quaternion GameObject::Rotation() const {
    const auto parent = _parent.lock();
    return parent ? parent->Rotation() * _localRotation : _localRotation;
}

void GameObject::SetLocalPositionAndRotation(const Vector3& position, const Quaternion& rotation) {
    _localPosition = position;
    _localRotation = rotation;
}

void GameObject::SetPositionAndRotation(const Vector3& position, const Quaternion& rotation) {
    const auto parent = _parent.lock();
    if (!parent) return SetLocalPositionAndRotation(position, rotation);
    // Undoes what Position and Rotation apply. With the parent at (10, 0, 0) turned 90 degrees
    // about z, a target of (10, 2, 0) leaves the offset (0, 2, 0), which turns back into the local
    // position (2, 0, 0).
    const Quaternion inverse = parent->Rotation().Inverse();
    SetLocalPositionAndRotation(inverse * (position - parent->Position()), inverse * rotation);
}

void GameObject::SetParent(const std::shared_ptr<GameObject>& parent, bool worldPositionStays) {
    // Read before the old link is cut, because world placement depends on the old parent. A child
    // at local (1, 0, 0) under an unrotated parent at (10, 0, 0) that becomes a root gets the
    // local position (11, 0, 0).
    const Vector3 position = Position();
    const Quaternion rotation = Rotation();
    if (auto old = _parent.lock()) {
        auto& siblings = old->_children;
        siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                      [this](const auto& c) { return c.expired() || c.lock().get() == this; }),
                       siblings.end());
    }
    _parent.reset();
    if (parent) {
        _parent = parent;
        // shared_from_this throws std::bad_weak_ptr unless a shared_ptr already owns this object.
        parent->_children.push_back(std::static_pointer_cast<GameObject>(shared_from_this()));
    } else if (!_scene.lock()) {
        // A template that never had a scene, or an object whose scene has been freed, joins the
        // active one when made a root.
        _scene = SceneManager::GetActiveScene();
    }
    if (worldPositionStays) SetPositionAndRotation(position, rotation);
    RefreshComponents();  // the new parent may be inactive, or the old one was
}

void GameObject::OnDestroy() {
    RefreshComponents();  // destroyed: its live components get OnDisable; the children's follow
    for (const auto& child : Children()) Object::Destroy(child);
}

// Copies the active flag, local placement and, recursively, the children that are not destroyed;
// components are not carried over. Each clone is registered before its children, so parents
// precede them in the world's update order.
std::shared_ptr<GameObject> GameObject::Clone(const GameObject& original, const std::shared_ptr<GameObject>& parent) {
    auto clone = std::make_shared<GameObject>(original.Name() + "(Clone)");
    clone->_active = original._active;
    clone->_localPosition = original._localPosition;
    clone->_localRotation = original._localRotation;
    clone->_scene = SceneManager::GetActiveScene();
    Player::Register(clone);
    if (parent) {
        clone->_parent = parent;
        parent->_children.push_back(clone);
    }
    for (const auto& child : original.Children()) Clone(*child, clone);
    return clone;
}

std::shared_ptr<GameObject> GameObject::Instantiate(const std::shared_ptr<GameObject>& original) {
    if (!original) return nullptr;
    auto clone = Clone(*original, nullptr);
    // The clone is a root, so the original's world placement can go in as its local one.
    clone->SetLocalPositionAndRotation(original->Position(), original->Rotation());
    return clone;
}

std::shared_ptr<GameObject> GameObject::Instantiate(const std::shared_ptr<GameObject>& original,
                                                    const std::shared_ptr<GameObject>& parent,
                                                    bool worldPositionStays) {
    if (!original) return nullptr;
    auto clone = Clone(*original, parent);
    if (worldPositionStays) clone->SetPositionAndRotation(original->Position(), original->Rotation());
    return clone;
}

std::shared_ptr<GameObject> GameObject::Instantiate(const std::shared_ptr<GameObject>& original,
                                                    const Vector3& position, const Quaternion& rotation) {
    return Instantiate(original, position, rotation, nullptr);
}

std::shared_ptr<GameObject> GameObject::Instantiate(const std::shared_ptr<GameObject>& original,
                                                    const Vector3& position, const Quaternion& rotation,
                                                    const std::shared_ptr<GameObject>& parent) {
    if (!original) return nullptr;
    auto clone = Clone(*original, parent);
    clone->SetPositionAndRotation(position, rotation);
    return clone;
}

}  // namespace qel::engine
