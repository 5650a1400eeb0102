/*
 * Checks when components receive their enable, disable, update and late-update hooks as their
 * objects are activated, reparented, destroyed or freed. Recorder components append their hook
 * calls to one list owned by the fixture, so calls on different objects form a single sequence.
 * Tests change the state, then compare the sequence, order included, with the expected one.
 * Comparisons go through Take, which also empties the list, so an expectation covers just what
 * happened since the previous Take. Update hooks are driven by hand with Player::RunFrame.
 */
#include "engine/runtime/Object.h"
#include "engine/runtime/Player.h"
#include "tests/support/EngineFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qel::test {
namespace {

using engine::GameObject;
using engine::Player;
using Events = std::vector<std::string>;

// Writes "<name>:<hook>" for every hook the player calls on it.
struct Recorder : engine::Component {
    // Not owned. The list must outlive the component, because OnDisable still writes to it while
    // the owning object is being destroyed or freed.
    Events* events;
    std::string name;
    std::function<void(Recorder&)> onUpdate;  // optional extra work in Update
    Recorder(Events* e, std::string n) : events(e), name(std::move(n)) {}
    void OnEnable() override { events->push_back(name + ":enable"); }
    void OnDisable() override { events->push_back(name + ":disable"); }
    void Update() override {
        events->push_back(name + ":update");
        // Runs after the update has been recorded, so events the callback causes appear behind
        // this component's own update entry. The check matters because calling an empty
        // std::function throws.
        if (onUpdate) onUpdate(*this);
    }
    void LateUpdate() override { events->push_back(name + ":late"); }
};

class ComponentLifecycleTest : public EngineFixture {
protected:
    // Moves the list out and leaves an empty one behind. A bare Take() therefore discards the
    // events of a test's setup.
    Events Take() { return std::exchange(events, {}); }
    Events events;
};

TEST_F(ComponentLifecycleTest, OnEnableWhenAttachedToAnActiveObjectElseWhenActivated) {
    auto active = GameObject::Create("Active");
    auto* a = active->AddComponent<Recorder>(&events, "a");
    EXPECT_EQ(Take(), Events{"a:enable"}) << "attached to an active object: live at once";
    EXPECT_TRUE(a->IsActiveAndEnabled());

    auto inactive = GameObject::Create("Inactive");
    inactive->SetActive(false);
    auto* b = inactive->AddComponent<Recorder>(&events, "b");
    auto child = GameObject::Create("Child");
    child->SetParent(inactive);
    // The child is active itself; it is the inactive parent, set before the component is attached,
    // that keeps "c" from being enabled.
    child->AddComponent<Recorder>(&events, "c");
    EXPECT_EQ(Take(), Events{}) << "nothing is enabled on an inactive object or under an inactive parent";
    EXPECT_FALSE(b->IsActiveAndEnabled());

    inactive->SetActive(true);
    // The parentheses around the braced list keep the preprocessor from splitting it at its comma
    // into extra macro arguments.
    EXPECT_EQ(Take(), (Events{"b:enable", "c:enable"})) << "activation enables the object's and then its children's";
    inactive->SetActive(true);
    EXPECT_EQ(Take(), Events{}) << "activating an active object changes nothing";
}

TEST_F(ComponentLifecycleTest, SetEnabledTogglesOnlyWhatIsLive) {
    auto object = GameObject::Create("Object");
    auto* a = object->AddComponent<Recorder>(&events, "a");
    Take();
    a->SetEnabled(false);
    a->SetEnabled(false);
    EXPECT_EQ(Take(), Events{"a:disable"}) << "disabling twice calls OnDisable once";
    EXPECT_FALSE(a->Enabled());
    a->SetEnabled(true);
    EXPECT_EQ(Take(), Events{"a:enable"});

    object->SetActive(false);
    EXPECT_EQ(Take(), Events{"a:disable"});
    // The flag ends where it began, so a hook call made at either flip would show up in the next
    // comparison.
    a->SetEnabled(false);
    a->SetEnabled(true);
    EXPECT_EQ(Take(), Events{}) << "on an inactive object the flag changes but nothing goes live";
    // Leaves the flag off before the object wakes, so that the activation has a component it must
    // pass over.
    a->SetEnabled(false);
    object->SetActive(true);
    EXPECT_EQ(Take(), Events{}) << "a disabled component stays off when its object is activated";
    a->SetEnabled(true);
    EXPECT_EQ(Take(), Events{"a:enable"});
}

TEST_F(ComponentLifecycleTest, ParentActivityReachesEveryDescendantThatIsActiveItself) {
    auto root = GameObject::Create("Root");
    auto child = GameObject::Create("Child");
    auto grandchild = GameObject::Create("Grandchild");
    auto sleeper = GameObject::Create("Sleeper");
    child->SetParent(root);
    grandchild->SetParent(child);
    sleeper->SetParent(root);
    // Deactivated before its recorder is attached, so "sleeper" logs no enable during the setup
    // either.
    sleeper->SetActive(false);
    root->AddComponent<Recorder>(&events, "root");
    child->AddComponent<Recorder>(&events, "child");
    grandchild->AddComponent<Recorder>(&events, "grandchild");
    sleeper->AddComponent<Recorder>(&events, "sleeper");
    Take();

    root->SetActive(false);
    EXPECT_EQ(Take(), (Events{"root:disable", "child:disable", "grandchild:disable"}))
        << "deactivating the root disables the whole live subtree";
    // The sleeper's own inactive flag is untouched by both changes of the root, which is why it
    // appears in neither list.
    root->SetActive(true);
    EXPECT_EQ(Take(), (Events{"root:enable", "child:enable", "grandchild:enable"}))
        << "and reactivating it brings back all but the child that is inactive itself";

    auto inactiveParent = GameObject::Create("InactiveParent");
    inactiveParent->SetActive(false);
    // Child and grandchild stay active themselves; they stop being live because an ancestor is now
    // inactive. The grandchild follows although its own parent did not change.
    child->SetParent(inactiveParent);
    EXPECT_EQ(Take(), (Events{"child:disable", "grandchild:disable"})) << "moving under an inactive parent";
    child->SetParent(nullptr);
    EXPECT_EQ(Take(), (Events{"child:enable", "grandchild:enable"})) << "and back out to the root";
}

TEST_F(ComponentLifecycleTest, DestroyDisablesWhatWasLiveAndNothingRunsAfterwards) {
    auto parent = GameObject::Create("Parent");
    auto child = GameObject::Create("Child");
    child->SetParent(parent);
    parent->AddComponent<Recorder>(&events, "parent");
    auto* off = parent->AddComponent<Recorder>(&events, "off");
    child->AddComponent<Recorder>(&events, "child");
    // Its disable is logged here and dropped by the Take below, so a second "off:disable" during
    // Destroy would be noticed.
    off->SetEnabled(false);
    Take();

    engine::Object::Destroy(parent);
    EXPECT_EQ(Take(), (Events{"parent:disable", "child:disable"}))
        << "destroying disables the live components, the children's too, and not one that was off";
    engine::Object::Destroy(parent);
    EXPECT_EQ(Take(), Events{}) << "a second Destroy does nothing";
    // The local pointer still holds the destroyed object, so its components can be poked from
    // here. Enabling an old component and attaching a new one are the two ways something could go
    // live again, and the frame that follows would expose a stray update.
    off->SetEnabled(true);
    parent->AddComponent<Recorder>(&events, "late-comer");
    Player::RunFrame();
    EXPECT_EQ(Take(), Events{}) << "a destroyed object's components never go live or run again";
}

TEST_F(ComponentLifecycleTest, AnObjectFreedWithoutDestroyStillDisablesItsComponents) {
    // A live component may have handed `this` to someone (a message
    // callback); OnDisable is where it takes it back, so it must run even
    // when the object goes without Destroy (one made by its constructor).
    {
        // An object built by its constructor is not entered in the world, so this pointer is its
        // sole owner and the end of the scope frees it.
        auto loose = std::make_shared<GameObject>("Loose");
        loose->AddComponent<Recorder>(&events, "a");
        auto* off = loose->AddComponent<Recorder>(&events, "off");
        off->SetEnabled(false);
    }
    // "off:disable" comes from SetEnabled inside the scope, and the final "a:disable" from freeing
    // the object. Freeing adds no second entry for the component that was already off.
    EXPECT_EQ(Take(), (Events{"a:enable", "off:enable", "off:disable", "a:disable"}));
}

TEST_F(ComponentLifecycleTest, EveryUpdateOfAFrameRunsBeforeAnyLateUpdateAndOnlyForLiveComponents) {
    auto first = GameObject::Create("First");
    auto second = GameObject::Create("Second");
    auto sleeping = GameObject::Create("Sleeping");
    auto* a = first->AddComponent<Recorder>(&events, "a");
    first->AddComponent<Recorder>(&events, "b")->SetEnabled(false);
    second->AddComponent<Recorder>(&events, "c");
    sleeping->AddComponent<Recorder>(&events, "d");
    // Switched off after "d" went live, so the frame must skip a component that had been eligible
    // earlier, not just one that never was.
    sleeping->SetActive(false);
    Take();

    Player::RunFrame();
    // Running both phases object by object would instead give a:update, a:late, c:update, c:late.
    EXPECT_EQ(Take(), (Events{"a:update", "c:update", "a:late", "c:late"}))
        << "updates in registration order, then the late phase in the same order; disabled and inactive get neither";

    // Disabled during the frame: from then on it gets nothing, not even its late call.
    a->onUpdate = [](Recorder& self) { self.SetEnabled(false); };
    Player::RunFrame();
    EXPECT_EQ(Take(), (Events{"a:update", "a:disable", "c:update", "c:late"}));
    Player::RunFrame();
    EXPECT_EQ(Take(), (Events{"c:update", "c:late"}));
}

}  // namespace
}  // namespace qel::test
