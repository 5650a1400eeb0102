/*
 * Marks objects destroyed, makes scene objects persistent, and creates game objects registered
 * with the player.
 */
#include "engine/Object.h"

#include "engine/Player.h"

namespace qel::engine {

void Object::Destroy(const std::shared_ptr<Object>& object) {
    if (!object || object->_destroyed) return;
    // Set before the hook runs, so a nested Destroy of the same object returns early.
    object->_destroyed = true;
    object->OnDestroy();
}

void Object::DontDestroyOnLoad(const std::shared_ptr<Object>& object) {
    // Null and objects that are not a GameObject are ignored.
    if (auto go = std::dynamic_pointer_cast<GameObject>(object)) go->SetPersistent(true);
}

std::shared_ptr<GameObject> GameObject::Create(std::string name) {
    auto object = std::make_shared<GameObject>(std::move(name));
    Player::Register(object);
    return object;
}

void GameObject::AttachComponent(std::unique_ptr<Component> component) {
    component->_owner = this;
    _components.push_back(std::move(component));
}

}  // namespace qel::engine
