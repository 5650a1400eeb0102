#include "engine/runtime/Player.h"

#include "engine/editor/PlayerConnection.h"
#include "engine/runtime/Object.h"
#include "engine/runtime/Time.h"
#include "engine/scene/SceneManager.h"

#include <algorithm>

namespace qel::engine {

namespace {
std::vector<std::shared_ptr<GameObject>>& World() {
    static std::vector<std::shared_ptr<GameObject>> world;
    return world;
}
}  // namespace

void Player::RunFrame() {
    Time::BeginFrame();
    SceneManager::Update();    // pending scene loads and unloads finish before the components run
    PlayerConnection::Poll();  // editor commands reach their handlers before this frame's updates
    // A component may create or destroy objects while it runs: walk a copy,
    // which also keeps each object alive for the length of its update.
    const auto objects = World();
    for (const auto& object : objects)
        for (size_t i = 0; i < object->Components().size(); ++i)
            if (object->Components()[i]->IsActiveAndEnabled()) object->Components()[i]->Update();
    // Late phase: what the frame's updates left behind (diagnostics sample here).
    for (const auto& object : objects)
        for (size_t i = 0; i < object->Components().size(); ++i)
            if (object->Components()[i]->IsActiveAndEnabled()) object->Components()[i]->LateUpdate();
    RemoveDestroyed();
}

void Player::RunFrames(int count) {
    for (int i = 0; i < count; ++i) RunFrame();
}

void Player::Register(const std::shared_ptr<GameObject>& object) { World().push_back(object); }

std::vector<std::shared_ptr<GameObject>> Player::FindObjectsByName(const std::string& name) {
    std::vector<std::shared_ptr<GameObject>> result;
    for (const auto& object : World())
        if (!object->IsDestroyed() && object->Name() == name) result.push_back(object);
    return result;
}

const std::vector<std::shared_ptr<GameObject>>& Player::Objects() { return World(); }

void Player::RemoveDestroyed() {
    auto& world = World();
    world.erase(std::remove_if(world.begin(), world.end(), [](const auto& o) { return o->IsDestroyed(); }),
                world.end());
}

void Player::Reset() {
    auto world = std::move(World());
    World().clear();
    for (const auto& object : world) Object::Destroy(object);
    SceneManager::Reset();
    Time::Reset();
}

}  // namespace qel::engine
