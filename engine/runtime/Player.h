#pragma once
// The player loop: owns the world of live GameObjects, advances the clock,
// lets the scene manager finish pending scene requests and calls each
// active object's components once per frame.
//
// The host (a game, the demo, a test) calls RunFrame() in its own loop.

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

    // Tests: drop every object and scene and reset the clock.
    static void Reset();
};

}  // namespace qel::engine
