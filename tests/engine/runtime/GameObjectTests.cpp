/*
 * Covers cloning, destruction, release and bundle loading of game objects. Objects made with
 * Create or Instantiate enter the world, which the tests observe through Player::Objects, while
 * templates built by the constructor or loaded from a bundle stay outside it. Destroying an object
 * and releasing its memory are separate steps: the first marks it and its children, the second
 * needs the remaining references to go. Deferred results become visible after Player::RunFrame.
 */
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleContainerWriter.h"
#include "engine/runtime/Object.h"
#include "engine/runtime/Player.h"
#include "engine/runtime/UnusedAssets.h"
#include "tests/support/EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qel::test {
namespace {

using engine::GameObject;
using engine::Player;
using engine::Quaternion;
using engine::Vector3;

// Compares component by component with a small tolerance, because rotated positions carry
// floating-point rounding. The text in `why` is printed when a component is off.
void ExpectNear(const Vector3& actual, const Vector3& expected, const char* why) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << why;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << why;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << why;
}

class GameObjectTest : public EngineFixture {};

TEST_F(GameObjectTest, InstantiateFormsPlaceTheCloneAsAsked) {
    // A template as a bundle hands it out: outside the world, placed off the origin.
    auto original = std::make_shared<GameObject>("Hero");
    original->SetLocalPositionAndRotation({1, 2, 3}, Quaternion::Identity());
    auto parent = GameObject::Create("Root");
    // A quarter turn about z followed by a shift of 10 along x takes a local (x, y, z) to (10 - y,
    // x, z). The template's (1, 2, 3) thus ends up at (8, 1, 3) in the world.
    parent->SetLocalPositionAndRotation({10, 0, 0}, Quaternion::AngleAxis(90, {0, 0, 1}));
    EXPECT_TRUE(Player::Objects().size() == 1) << "a template stays out of the world";

    auto plain = GameObject::Instantiate(original);
    EXPECT_EQ(plain->Name(), "Hero(Clone)");
    EXPECT_FALSE(plain->Parent());
    ExpectNear(plain->Position(), {1, 2, 3}, "a plain clone keeps the template's placement");

    auto local = GameObject::Instantiate(original, parent);
    EXPECT_EQ(local->Parent(), parent);
    ExpectNear(local->LocalPosition(), {1, 2, 3}, "under a parent the placement is local");
    ExpectNear(local->Position(), {8, 1, 3}, "and the world position follows the parent's rotation");

    auto stays = GameObject::Instantiate(original, parent, true);
    // Here the local placement has to be worked out backwards from the parent; copying the
    // template's values would give (8, 1, 3) again.
    ExpectNear(stays->Position(), {1, 2, 3}, "worldPositionStays keeps the world position");

    auto placed = GameObject::Instantiate(original, Vector3{5, 5, 5}, Quaternion::Identity(), parent);
    ExpectNear(placed->Position(), {5, 5, 5}, "a given position is a world position even under a parent");
    // The three clones made with a parent count here; the plain one has none. The world holds
    // these, the plain clone and the parent itself, which makes five.
    EXPECT_EQ(parent->Children().size(), 3u);
    EXPECT_EQ(Player::Objects().size(), 5u) << "every clone enters the world";
}

TEST_F(GameObjectTest, DestroyingAParentDestroysItsChildrenAndDeactivationHidesThemFromUpdates) {
    struct Counter : engine::Component {
        int* count;
        explicit Counter(int* c) : count(c) {}
        void Update() override { ++*count; }
    };
    int updates = 0;
    auto parent = GameObject::Create("Parent");
    auto child = GameObject::Create("Child");
    child->SetParent(parent);
    child->AddComponent<Counter>(&updates);

    parent->SetActive(false);
    Player::RunFrame();
    EXPECT_EQ(updates, 0) << "an inactive parent deactivates its children";
    EXPECT_FALSE(child->ActiveInHierarchy());
    // The child's own flag is left alone by the parent's change, so reactivating the parent is
    // enough to bring its updates back.
    EXPECT_TRUE(child->ActiveSelf());

    parent->SetActive(true);
    Player::RunFrame();
    EXPECT_EQ(updates, 1);

    engine::Object::Destroy(parent);
    EXPECT_TRUE(child->IsDestroyed()) << "children go with their parent";
    Player::RunFrame();
    EXPECT_TRUE(Player::Objects().empty());
}

TEST_F(GameObjectTest, UnloadUnusedAssetsDropsDestroyedObjectsAndReportsDoneNextFrame) {
    // A weak pointer watches the object without keeping it alive, so it expires once the last
    // owner lets go.
    std::weak_ptr<GameObject> watched;
    {
        auto object = GameObject::Create("Temp");
        watched = object;
        // The local owner goes at the end of this scope, so from then on just a reference held by
        // the engine could keep the object alive.
        engine::Object::Destroy(object);
    }
    // The release happens inside this call, while the request reports completion after the next
    // frame. Code waiting on the request therefore sees it finish later than the memory goes.
    auto request = engine::UnusedAssets::UnloadUnusedAssets();
    EXPECT_TRUE(watched.expired()) << "nothing references the destroyed object any more";
    EXPECT_FALSE(request->IsDone());
    Player::RunFrame();
    EXPECT_TRUE(request->IsDone());
}

TEST_F(GameObjectTest, BundleTemplatesLoadAsGameObjectsWhenTheKindIsRegistered) {
    // The bundle entry names its type by full name, so the kind is registered before the asset is
    // loaded under that name.
    engine::AssetBundle::RegisterObjectKind<GameObject>();
    engine::BundleContainerWriter writer;
    writer.AddObject("assets/hero.prefab", engine::TypeOf<GameObject>()->FullName(), "");
    auto bundle = engine::AssetBundle::LoadFromMemory(writer.Build());
    ASSERT_TRUE(bundle);
    auto hero = std::dynamic_pointer_cast<GameObject>(bundle->LoadAsset("assets/hero.prefab"));
    ASSERT_TRUE(hero);
    EXPECT_TRUE(Player::Objects().empty()) << "a loaded template is not in the world";
    EXPECT_TRUE(GameObject::Instantiate(hero));
    engine::AssetBundle::UnloadAllAssetBundles(true);
}

}  // namespace
}  // namespace qel::test
