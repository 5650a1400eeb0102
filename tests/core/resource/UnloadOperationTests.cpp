/*
 * Checks the operations that unload everything, only the unused bundles, or one scene, also while
 * loads are still running. A shared helper puts an operation on the package's scheduler; the tests
 * then step frames and read its status and the manager's provider and loader lists. The frames run
 * before an unload starts decide what it meets: loaders not yet started, waiting at the gate, or
 * loading. Unloading everything makes handles invalid but leaves them to their callers, unless it
 * is asked to release them.
 */
#include "core/operations/OperationSystem.h"
#include "core/resource/AssetHandle.h"
#include "core/resource/SceneHandle.h"
#include "core/resource/UnloadAllAssetsOperation.h"
#include "core/resource/UnloadSceneOperation.h"
#include "core/resource/UnloadUnusedAssetsOperation.h"
#include "core/utility/NotImplemented.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "filesystems/bundle/AssetBundleResult.h"
#include "tests/core/resource/ResourceTestBase.h"

#include <gtest/gtest.h>

#include <functional>

namespace qel::test {
namespace {

class UnloadOperationTest : public ResourceTestBase {
protected:
    // Builds the operation from the forwarded arguments and schedules it under the package name
    // used throughout these tests. The returned pointer keeps it readable after the scheduler has
    // let it go.
    template <typename T, typename... Args>
    std::shared_ptr<T> Start(Args&&... args) {
        auto operation = std::make_shared<T>(std::forward<Args>(args)...);
        OperationSystem::StartOperation("DefaultPackage", operation);
        return operation;
    }

    // These are members because the case functions capture the fixture: one function stores the
    // held scene, the loop stores the running unload, and a later function or the loop reads them.
    std::shared_ptr<SceneHandle> _held;
    std::shared_ptr<UnloadAllAssetsOperation> _unload;
};

TEST_F(UnloadOperationTest, UnloadAllWaitsForLoadsInFlightThenTearsEverythingDown) {
    TestParameters parameters;
    parameters.BundleLoadingMaxConcurrency = 1;
    auto& package = Make(Standard(), parameters);
    auto hero = Manager().LoadAssetAsync(package.Info("Assets/Hero.prefab"), 0);
    auto sword = Manager().LoadAssetAsync(package.Info("Assets/Sword.prefab"), 0);
    Frame();  // hero's first bundle is loading, the rest wait for the gate
    std::string heroError;
    // The error has to be caught in the callback, because the handle is invalid after the teardown
    // and then reports None and not Failed.
    hero->Completed().Add([&](AssetHandle& h) { heroError = h.LastError(); });
    UnloadAllAssetsOptions options;
    options.LockLoadOperationDuringUnload = true;
    auto unload = Start<UnloadAllAssetsOperation>(_package->Manager, options);
    Frame();
    ASSERT_FALSE(unload->IsDone()) << "waits for the hero's bundle load in flight";
    // A request during the locked teardown is refused at once; it is not queued until the unload
    // has ended.
    auto during = Manager().LoadAssetAsync(package.Info("Assets/Mid.prefab"), 0);
    EXPECT_EQ(during->LastError(), "The load operation locked !");
    Frames(6);
    ASSERT_EQ(unload->Status(), EOperationStatus::Succeeded);
    EXPECT_EQ(heroError, "Abort download file !") << "base was loading when the teardown asked its file load to stop";
    EXPECT_EQ(hero->Status(), EOperationStatus::None) << "the caller's handle is invalid now";
    EXPECT_FALSE(hero->IsValid());
    EXPECT_TRUE(Manager().ActiveProviders().empty());
    EXPECT_TRUE(Manager().ActiveBundleLoaders().empty());
    EXPECT_FALSE(Manager().IsLoadOperationLocked());
    // With a limit of one, a loading count that was not given back would hold every later load at
    // the gate. The sword request below depends on this as well as on the lifted lock.
    EXPECT_EQ(Manager().BundleLoadingCount(), 0);
    auto after = Manager().LoadAssetAsync(package.Info("Assets/Sword.prefab"), 0);
    after->WaitForAsyncComplete();
    EXPECT_EQ(after->Status(), EOperationStatus::Succeeded) << "loads work again";
    for (auto* h : std::vector<HandleBase*>{hero.get(), sword.get(), during.get(), after.get()}) h->Release();
}

TEST_F(UnloadOperationTest, UnloadAllEndsEveryProviderThatExistsWhileItRuns) {
    struct Case {
        const char* why;
        // Sets both options together. The second row needs it false, because a lock would refuse
        // the request it makes during the wait.
        bool asPackageDestruction;  // release all handles, lock loading
        std::function<void(ResourceTestPackage&)> beforeUnload;
        std::function<void(ResourceTestPackage&)> whileWaiting;
    };
    const std::vector<Case> cases = {
        {"a scene held back until UnSuspend, its handle released by the teardown", true,
         [this](ResourceTestPackage& package) {
             _held = Manager().LoadSceneAsync(package.Info("Scenes/Lobby.level"), {}, true, 0);
             Frames(4);
             ASSERT_FALSE(_held->IsDone()) << "held before activation";
         },
         [](ResourceTestPackage&) {}},
        {"a request made and released while the teardown waits, before its first update", false,
         [this](ResourceTestPackage& package) {
             _held = Manager().LoadSceneAsync(package.Info("Scenes/Lobby.level"), {}, false, 0);
             Frame();  // its bundle is loading: the teardown has to wait
         },
         [this](ResourceTestPackage& package) {
             ASSERT_FALSE(_unload->IsDone());
             // This provider did not exist when the teardown began, has no handle and has not been
             // updated. The teardown must still find and end it, or its provider and loaders would
             // remain in the lists.
             Manager().LoadAssetAsync(package.Info("Assets/Mid.prefab"), 0)->Release();
         }},
    };
    for (const auto& c : cases) {
        auto& package = Make();
        c.beforeUnload(package);
        UnloadAllAssetsOptions options;
        options.ReleaseAllHandles = c.asPackageDestruction;
        options.LockLoadOperationDuringUnload = c.asPackageDestruction;
        _unload = Start<UnloadAllAssetsOperation>(_package->Manager, options);
        Frame();
        c.whileWaiting(package);
        Frames(8);
        EXPECT_EQ(_unload->Status(), EOperationStatus::Succeeded) << c.why;
        EXPECT_FALSE(Manager().IsLoadOperationLocked()) << c.why;
        EXPECT_TRUE(Manager().ActiveProviders().empty()) << c.why;
        EXPECT_TRUE(Manager().ActiveBundleLoaders().empty()) << c.why;
        // In the first row the teardown has released this handle already, so a second release has
        // to be accepted.
        _held->Release();
    }
}

TEST_F(UnloadOperationTest, UnloadAllFinalisesTheLoadersItDestroysBeforeTheyLoaded) {
    struct Case {
        bool releaseAtOnce;  // the provider idles with no handle and never starts its loaders
        int frames;
        const char* why;
    };
    // With zero frames the released provider has had no update, so its loaders are destroyed
    // unstarted. With one frame and a limit of one, a single file is loading and the other loaders
    // wait.
    for (const Case c : {Case{true, 0, "a request released before its first update: no loader started"},
                         Case{false, 1, "one file loading, the others at the gate"}}) {
        TestParameters parameters;
        parameters.BundleLoadingMaxConcurrency = 1;
        auto& package = Make(Standard(), parameters);
        auto hero = Manager().LoadAssetAsync(package.Info("Assets/Hero.prefab"), 0);
        // A copy taken beforehand, since the teardown empties the provider's own list and the
        // loaders are still needed for the checks.
        const auto loaders = hero->Provider()->BundleLoaders();
        std::vector<OperationTask> tasks;
        for (const auto& loader : loaders) tasks.push_back(loader->Task());
        if (c.releaseAtOnce) hero->Release();
        Frames(c.frames);
        auto unload = Start<UnloadAllAssetsOperation>(_package->Manager, UnloadAllAssetsOptions{});
        Frames(8);
        ASSERT_EQ(unload->Status(), EOperationStatus::Succeeded) << c.why;
        for (size_t i = 0; i < loaders.size(); ++i)
            EXPECT_TRUE(tasks[i].IsCompleted())
                << c.why << ": " << loaders[i]->GetOperationDesc() << " destroyed but never finalised";
        if (!c.releaseAtOnce) hero->Release();
    }
}

TEST_F(UnloadOperationTest, AHandleLeftInvalidByUnloadAllKeepsNoBundleAlive) {
    auto& package = Make();
    auto sword = Manager().LoadAssetAsync(package.Info("Assets/Sword.prefab"), 0);
    sword->WaitForAsyncComplete();
    const auto result =
        std::dynamic_pointer_cast<AssetBundleResult>(Manager().TryGetBundleFileLoader("base.bundle")->Result());
    ASSERT_TRUE(result);
    // Only the engine bundle is watched weakly; the test holds the result itself strongly. The
    // bundle can therefore expire only if the unloaded result drops it, not because the result
    // died.
    const std::weak_ptr<engine::AssetBundle> engineBundle = result->Bundle();
    const std::weak_ptr<BundleResult> weakResult = result;
    auto unload = Start<UnloadAllAssetsOperation>(_package->Manager, UnloadAllAssetsOptions{});
    Frames(3);  // done, then out of the scheduler
    ASSERT_EQ(unload->Status(), EOperationStatus::Succeeded);
    EXPECT_FALSE(sword->IsValid());
    EXPECT_TRUE(engineBundle.expired()) << "the caller's invalid handle must not keep the bundle's bytes";
    EXPECT_FALSE(result->Bundle()) << "an unloaded result lets its engine bundle go";
    EXPECT_TRUE(sword->Provider()->BundleLoaders().empty()) << "nor its loaders";
    sword->Release();
}

TEST_F(UnloadOperationTest, UnloadAllReleasesHandlesWhenAskedAndFailsWithoutOptions) {
    auto& package = Make();
    auto sword = Manager().LoadAssetAsync(package.Info("Assets/Sword.prefab"), 0);
    // Missing options end the operation as a failure before it touches a provider, so the sword
    // can still load normally.
    auto none = Start<UnloadAllAssetsOperation>(_package->Manager, std::nullopt);
    Frames(3);
    EXPECT_EQ(none->Error(), "UnloadAllAssetsOptions is null.");
    EXPECT_EQ(sword->Status(), EOperationStatus::Succeeded) << "nothing was touched";
    UnloadAllAssetsOptions options;
    options.ReleaseAllHandles = true;
    auto all = Start<UnloadAllAssetsOperation>(_package->Manager, options);
    // One frame is enough because the sword has finished loading and there is nothing to wait for.
    Frame();
    EXPECT_EQ(all->Status(), EOperationStatus::Succeeded);
    // A released handle has no provider, while a handle that was merely invalidated still returns
    // one.
    EXPECT_EQ(sword->Provider(), nullptr) << "released, not merely invalidated";
}

TEST_F(UnloadOperationTest, UnloadUnusedFreesOneDependencyLevelPerPassAndAllInASyncWait) {
    auto& package = Make();
    auto hero = Manager().LoadAssetAsync(package.Info("Assets/Hero.prefab"), 0);
    hero->WaitForAsyncComplete();
    hero->Release();
    struct Case {
        int32_t loops;
        size_t left;
        const char* why;
    };
    // The rows build on each other and must keep their order: the loader count goes 3, 2, 1, 0.
    // One pass frees a single level here, because a bundle whose dependent goes in the same pass
    // is kept until the next.
    for (const Case c :
         {Case{0, 3, "zero passes destroy nothing"}, Case{1, 2, "top only: mid and base have dependents"},
          Case{1, 1, "then mid"}, Case{1, 0, "then base"}}) {
        auto op = Start<UnloadUnusedAssetsOperation>(_package->Manager, c.loops);
        Frame();
        EXPECT_EQ(op->Status(), EOperationStatus::Succeeded);
        EXPECT_EQ(Manager().ActiveBundleLoaders().size(), c.left) << c.why;
    }
    // Loads the whole chain again, so that three passes are needed once more.
    auto again = Manager().LoadAssetAsync(package.Info("Assets/Hero.prefab"), 0);
    again->WaitForAsyncComplete();
    again->Release();
    OperationSystem::SetMaxTimeSlice(0);  // every pass spends the slice
    auto spread = Start<UnloadUnusedAssetsOperation>(_package->Manager, 3);
    Frame();
    EXPECT_FALSE(spread->IsDone()) << "one pass per frame once the slice is spent";
    // The first frame spent one of the three passes and freed top. The wait ignores the slice and
    // runs the other two, for mid and base.
    spread->WaitForAsyncComplete();
    EXPECT_TRUE(spread->IsDone());
    EXPECT_TRUE(Manager().ActiveBundleLoaders().empty()) << "a synchronous wait runs the remaining passes";
}

TEST_F(UnloadOperationTest, UnloadSceneReleasesAHeldBackLoadWaitsForItThenUnloads) {
    auto& package = Make();
    // A second scene must stay loaded, because the engine would refuse to unload the held one if
    // it were the last.
    auto keep = Manager().LoadSceneAsync(package.Info("Scenes/Lobby.level"), {}, false, 0);
    Frames(4);
    auto held = Manager().LoadSceneAsync(package.Info("Scenes/Lobby.level"),
                                         engine::LoadSceneParameters(engine::LoadSceneMode::Additive), true, 0);
    Frames(4);
    EXPECT_FALSE(held->IsDone()) << "held before activation";
    // The scene is still held before activation and cannot be unloaded in that state, so the
    // operation first lets the load finish and then unloads it.
    auto unload = held->UnloadAsync();
    Frames(6);
    EXPECT_EQ(unload->Status(), EOperationStatus::Succeeded) << unload->Error();
    EXPECT_FALSE(held->IsValid()) << "released by the scene-unloaded notification";
    EXPECT_TRUE(keep->IsValid());

    // Unloading through an invalid handle still gives an operation, and the error is read from it
    // after it has run.
    auto invalid = held->UnloadAsync();
    // By now this is the only scene left, so the engine's refusal has to come back as a failed
    // operation, and the handle is released by the test.
    auto last = keep->UnloadAsync();
    Frames(2);
    EXPECT_EQ(invalid->Error(), "SceneHandle is invalid.");
    EXPECT_EQ(last->Error(), "Unload scene failed, see the console logs !") << "the engine keeps its last scene";
    keep->Release();
}

TEST_F(UnloadOperationTest, UnloadSceneMisuseThrowsAtConstruction) {
    auto& package = Make();
    auto asset = Manager().LoadAssetAsync(package.Info("Assets/Sword.prefab"), 0);
    // A plain try block is used because the message is checked as well as the exception type.
    try {
        UnloadSceneOperation(std::string());
        ADD_FAILURE() << "no error and no provider leaves nothing to unload";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "UnloadSceneOperation needs an error text or a scene provider");
    }
    // A null provider is rejected with the same exception as a provider of the wrong kind, so the
    // constructor must test the pointer before using it.
    EXPECT_THROW(UnloadSceneOperation(std::shared_ptr<ProviderOperation>()), NotImplemented);
    EXPECT_THROW(UnloadSceneOperation(asset->Provider()), NotImplemented) << "an asset provider has no scene";
    asset->Release();
}

}  // namespace
}  // namespace qel::test
