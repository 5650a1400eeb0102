#pragma once
// The player loop: owns the world of live GameObjects, advances the clock,
// lets the scene manager finish pending scene requests and calls each
// active object's components once per frame.
//
// The host (a game, the demo, a test) calls RunFrame() in its own loop.
// One frame, in this order:
//   1. clock: frame number and frame times advance (Time::BeginFrame)
//   2. scenes: pending scene loads and unloads finish (SceneManager::Update)
//   3. editor: messages the editor sent reach their callbacks
//      (PlayerConnection::Poll)
//   4. components: each live component's Update (enabled, on an object
//      active in the hierarchy), objects in the
//      order they were registered. The asset system's scheduler pass is one
//      of them (the "[QelAssets]" driver), and the coroutines awaiting an
//      operation resume right after that pass, still inside the driver.
//   5. late: each live component's LateUpdate, in the same order
//   6. clean-up: destroyed objects leave the world (RemoveDestroyed)
// Engine requests (bundle loads) are not stepped by the frame: they finish
// when polled in a later frame. Main thread only.

#include <memory>
#include <string>
#include <vector>

namespace qel::engine {

class GameObject;

class Player {
public:
    // --- Frame loop ---
    static void RunFrame();
    static void RunFrames(int count);

    // --- World ---
    static void Register(const std::shared_ptr<GameObject>& object);
    static std::vector<std::shared_ptr<GameObject>> FindObjectsByName(const std::string& name);
    static const std::vector<std::shared_ptr<GameObject>>& Objects();
    static void RemoveDestroyed();  // end-of-frame clean-up; RunFrame calls it

    // Drop every object and scene and reset the clock (engine::Lifecycle calls it).
    static void Reset();
};

}  // namespace qel::engine
