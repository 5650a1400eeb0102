/*
 * Exercises the resource manager from request to unload: shared providers and loaders, refused
 * requests, reference counts, scenes, diagnostics and what remains once the manager itself is
 * destroyed. Handles count on providers and providers hold bundle loaders, so the unload checks
 * follow that chain downwards. Time moves only through frames or a synchronous wait, which lets a
 * test stop a load between two steps. Where the manager is dropped in mid-load, whatever is
 * inspected afterwards has to be held by the test beforehand.
 */
#include "core/operations/OperationSystem.h"
#include "core/resource/AllAssetsHandle.h"
#include "core/resource/AssetHandle.h"
#include "core/resource/SceneHandle.h"
#include "core/resource/SubAssetsHandle.h"
#include "core/resource/UnloadSceneOperation.h"
#include "engine/bundle/AssetObject.h"
#include "engine/scene/SceneManager.h"
#include "tests/core/resource/ResourceTestBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace qel::test {
namespace {

using engine::LogType;

class ResourceManagerTest : public ResourceTestBase {};

TEST_F(ResourceManagerTest, IdenticalRequestsShareOneProviderAndOtherKindsOrTypesDoNot) {
    auto& package = Make();
    // Four requests for one asset end in three providers: the first two share theirs, while the
    // typed and the sub-asset request get their own. The bundles top, mid and base still need just
    // three loaders between them.
    auto a = Manager().LoadAssetAsync(package.Info("Assets/Hero.prefab"), 1);
    auto b = Manager().LoadAssetAsync(package.Info("Assets/Hero.prefab"), 7);
    auto typed = Manager().LoadAssetAsync(package.Info("Assets/Hero.prefab", engine::TypeOf<engine::GameObject>()), 0);
    auto subs = Manager().LoadSubAssetsAsync(package.Info("Assets/Hero.prefab"), 0);
    EXPECT_EQ(a->Provider(), b->Provider());
    EXPECT_EQ(a->Provider()->RefCount(), 2);
    EXPECT_EQ(a->Provider()->Priority(), 7u) << "the last request's priority wins";
    EXPECT_NE(typed->Provider(), a->Provider()) << "another type is another request";
    // The lists are compared element by element, so both providers must hold the very same loader
    // objects in the same order.
    EXPECT_EQ(typed->Provider()->BundleLoaders(), a->Provider()->BundleLoaders()) << "but the loaders are shared";
    EXPECT_EQ(a->Provider()->ProviderKey(), "LoadAssetAsync[Assets/Hero.prefab][null]");
    EXPECT_EQ(subs->Provider()->ProviderKey(), "LoadSubAssetsAsync[Assets/Hero.prefab][null]");
    EXPECT_EQ(Manager().ActiveBundleLoaders().size(), 3u) << "one loader per bundle name";

    Frames(4);
    EXPECT_EQ(package.FileSystem->LoadCount, 3) << "each bundle file is loaded once";
    EXPECT_EQ(a->GetDownloadStatus().TotalBytes, 3000);
    EXPECT_TRUE(a->GetDownloadStatus().IsDone);
    for (HandleBase* h : std::vector<HandleBase*>{a.get(), b.get(), typed.get(), subs.get()}) h->Release();
}

TEST_F(ResourceManagerTest, RefusedRequestsGiveFailedHandlesAndLeaveTheMapsAsTheyWere) {
    auto bundles = Standard();
    auto& package = Make(bundles);
    package.FileSystem->Unowned = {"mid.bundle"};
    struct Case {
        std::shared_ptr<AssetInfo> info;
        // Empty means that the exact wording is left open; some error text must still be present.
        std::string error;
        const char* why;
    };
    const std::vector<Case> cases = {
        {package.Info("Assets/Nowhere.prefab"), "", "an unknown location"},
        {package.Info("Assets/Hero.prefab"), "Can not found belong file system : mid.bundle",
         "a dependency no file system owns, after the main bundle resolved"},
        {nullptr, "AssetInfo is null !", "no request at all"},
    };
    for (const auto& c : cases) {
        std::shared_ptr<AssetHandle> handle;
        // A refusal is reported through the returned handle, even for a null request, and not by
        // an exception. Callers can therefore use the handle without a null test.
        ASSERT_NO_THROW(handle = Manager().LoadAssetAsync(c.info, 0)) << c.why;
        EXPECT_EQ(handle->Status(), EOperationStatus::Failed) << c.why;
        if (!c.error.empty()) {
            EXPECT_EQ(handle->LastError(), c.error) << c.why;
        }
        EXPECT_FALSE(handle->LastError().empty()) << c.why;
        EXPECT_TRUE(Manager().ActiveProviders().empty()) << c.why;
        // The unowned dependency is the hard row: top.bundle resolves before mid.bundle fails, so
        // a loader registered too early for top would show up here.
        EXPECT_TRUE(Manager().ActiveBundleLoaders().empty()) << c.why << ": no loader is left half-registered";
        handle->Release();
        EXPECT_EQ(handle->Status(), EOperationStatus::None) << c.why << ": a released failed handle stays readable";
    }
    // Scenes are tested apart from the table because their handles are also kept in a list of
    // their own, which a failed request must not enter.
    auto scene = Manager().LoadSceneAsync(package.Info("Scenes/Nowhere.level"), {}, false, 0);
    EXPECT_EQ(scene->Status(), EOperationStatus::Failed);
    EXPECT_TRUE(Manager().SceneHandles().empty()) << "failed scene handles are not listed";

    // The lock comes last because it refuses further loads. The asset asked for is a valid one, so
    // nothing but the lock can explain the failure.
    Manager().SetLoadOperationLocked(true);
    auto locked = Manager().LoadAllAssetsAsync(package.Info("Assets/Sword.prefab"), 0);
    EXPECT_EQ(locked->LastError(), "The load operation locked !");
    EXPECT_TRUE(Log().Contains(LogType::Error, "The load operation locked !"));
    EXPECT_TRUE(Manager().ActiveProviders().empty());
    scene->Release();
    locked->Release();
}

TEST_F(ResourceManagerTest, FailedHandleDroppedWithoutReleaseFreesItsProvider) {
    auto& package = Make();
    // Weak, so that the test itself does not keep the provider alive past the end of the block.
    std::weak_ptr<ProviderOperation> provider;
    {
        // This handle goes out of scope without Release, so plain destruction has to be enough to
        // free the failed provider.
        auto failed = Manager().LoadAssetAsync(package.Info("Assets/Nowhere.prefab"), 0);
        provider = failed->Provider();
        EXPECT_EQ(failed->Provider()->RefCount(), 1);
    }
    EXPECT_TRUE(provider.expired()) << "only its handles own a failed provider; none may be kept in a cycle";
    auto released = Manager().LoadAssetAsync(package.Info("Assets/Nowhere.prefab"), 0);
    EXPECT_NO_THROW(released->Release()) << "a held failed handle still gives its reference back";
}

TEST_F(ResourceManagerTest, AutoUnloadFreesTheChainWhenTheLastHandleGoesAndReloadsOnDemand) {
    TestParameters parameters;
    parameters.AutoUnloadBundleWhenUnused = true;
    auto& package = Make(Standard(), parameters);
    auto hero = Manager().LoadAssetAsync(package.Info("Assets/Hero.prefab"), 0);
    auto sword = Manager().LoadAssetAsync(package.Info("Assets/Sword.prefab"), 0);
    hero->WaitForAsyncComplete();
    sword->WaitForAsyncComplete();
    // Kept past the release, so that the object can still be asked whether the engine destroyed
    // it.
    const auto heroObject = hero->AssetObject();

    // No frame runs between this release and the checks below: with automatic unloading the
    // provider and the two loaders that nobody else needs must go within the call.
    hero->Release();
    EXPECT_EQ(Manager().ActiveProviders().size(), 1u) << "the hero provider is gone";
    EXPECT_FALSE(Manager().TryGetBundleFileLoader("top.bundle"));
    EXPECT_FALSE(Manager().TryGetBundleFileLoader("mid.bundle")) << "mid has no dependent left";
    EXPECT_TRUE(Manager().TryGetBundleFileLoader("base.bundle")) << "the sword still needs base";
    EXPECT_TRUE(heroObject->IsDestroyed()) << "its engine bundle unloaded with its objects";

    auto again = Manager().LoadAssetAsync(package.Info("Assets/Hero.prefab"), 0);
    again->WaitForAsyncComplete();
    EXPECT_EQ(again->Status(), EOperationStatus::Succeeded);
    // Three loads in the first round (top, mid and base, the last shared with the sword) plus two
    // for the second hero request make 5. A 6 would mean that base was dropped while the sword
    // still used it.
    EXPECT_EQ(package.FileSystem->LoadCount, 5) << "top and mid load again, base is shared";
    again->Release();
    sword->Release();
    EXPECT_TRUE(Manager().ActiveBundleLoaders().empty());
}

TEST_F(ResourceManagerTest, WithoutAutoUnloadReleasedRequestsStayUntilAskedAndLoopCountBoundsTheDepth) {
    auto& package = Make();
    auto hero = Manager().LoadAssetAsync(package.Info("Assets/Hero.prefab"), 0);
    hero->WaitForAsyncComplete();
    // Without automatic unloading a release only lowers the count, so the provider and its three
    // loaders stay registered as a cache.
    hero->Release();
    EXPECT_EQ(Manager().ActiveProviders().size(), 1u);
    EXPECT_EQ(Manager().ActiveBundleLoaders().size(), 3u);

    Manager().TryUnloadUnusedAsset(package.Info("Assets/Hero.prefab"), 0);
    EXPECT_EQ(Manager().ActiveBundleLoaders().size(), 3u) << "zero passes do nothing";
    // The hero's loaders are visited as top, base, mid. Top goes at once, base stays because mid
    // still depends on it, and mid goes because top has gone, so the count falls from 3 to 1. A
    // second call is needed for base.
    Manager().TryUnloadUnusedAsset(package.Info("Assets/Hero.prefab"), 1);
    EXPECT_TRUE(Manager().ActiveProviders().empty());
    EXPECT_EQ(Manager().ActiveBundleLoaders().size(), 1u)
        << "one pass: top, then mid; base was tested while mid still lived";
    Manager().TryUnloadUnusedAsset(package.Info("Assets/Hero.prefab"), 1);
    EXPECT_TRUE(Manager().ActiveBundleLoaders().empty());

    // A null request and an unknown location are both logged and otherwise ignored, so the caller
    // gets no exception.
    Manager().TryUnloadUnusedAsset(nullptr, 1);
    Manager().TryUnloadUnusedAsset(package.Info("Assets/Nowhere.prefab"), 1);
    EXPECT_TRUE(Log().Contains(LogType::Error, "AssetInfo is null !"));
    EXPECT_EQ(Log().Count(LogType::Error), 2u);
}

TEST_F(ResourceManagerTest, WeakHandlesDroppedWithoutReleaseStopCountingAtTheNextDestroyTest) {
    TestParameters parameters;
    parameters.UseWeakReferenceHandle = true;
    auto& package = Make(Standard(), parameters);
    auto kept = Manager().LoadAssetAsync(package.Info("Assets/Sword.prefab"), 0);
    // The returned handle is a temporary that dies at the end of this statement. Under weak
    // references its entry stays in the provider's count.
    Manager().LoadAssetAsync(package.Info("Assets/Sword.prefab"), 0);  // dropped at once
    const auto provider = kept->Provider();
    // Loading is finished first, so that the refusal to destroy below can come only from the
    // reference count and not from a load in progress.
    kept->WaitForAsyncComplete();
    EXPECT_EQ(provider->RefCount(), 2) << "nothing notices the drop yet";
    // This test is not a pure query: it also removes the entries of dead handles. The count is
    // therefore read once before it (2) and once after it (1), and swapping these lines would
    // change the result.
    EXPECT_FALSE(provider->CanDestroyProvider());
    EXPECT_EQ(provider->RefCount(), 1) << "the destroy test removed the dead entry";
    kept->Release();
    EXPECT_TRUE(provider->CanDestroyProvider());
}

TEST_F(ResourceManagerTest, SceneLoadsGetOwnProvidersAndTheEngineUnloadReleasesTheirHandles) {
    auto& package = Make();
    auto first = Manager().LoadSceneAsync(package.Info("Scenes/Lobby.level"), {}, false, 0);
    // Additive, so that the second scene joins the first one. The unload further down needs
    // another loaded scene, since the engine refuses to give up its last.
    auto second = Manager().LoadSceneAsync(package.Info("Scenes/Lobby.level"),
                                           engine::LoadSceneParameters(engine::LoadSceneMode::Additive), false, 0);
    // The running number at the end of the key keeps two loads of the same scene apart, whereas
    // equal asset requests have equal keys and share a provider.
    EXPECT_EQ(first->Provider()->ProviderKey(), "[Scenes/Lobby.level][null]-1");
    EXPECT_EQ(second->Provider()->ProviderKey(), "[Scenes/Lobby.level][null]-2");
    EXPECT_EQ(first->PackageName(), "DefaultPackage");
    EXPECT_EQ(first->SceneName(), "Lobby");
    EXPECT_EQ(Manager().SceneHandles().size(), 2u);
    Frames(4);
    ASSERT_EQ(second->Status(), EOperationStatus::Succeeded) << second->LastError();
    EXPECT_TRUE(second->ActivateScene());

    // The test does not release this handle itself. The engine's unload notification has to find
    // it among the scene handles and leave the second one alone, although both name the same
    // scene.
    auto unload = first->UnloadAsync();
    Frames(3);
    EXPECT_EQ(unload->Status(), EOperationStatus::Succeeded) << unload->Error();
    EXPECT_FALSE(first->IsValid()) << "the engine's notification released the handle of that scene";
    EXPECT_TRUE(second->IsValid()) << "and only that one";
    EXPECT_EQ(Manager().SceneHandles().size(), 1u);

    second->Release();
    // The size is read after a further load, so it must count the new handle alone; the two
    // earlier ones have left by then.
    auto third = Manager().LoadSceneAsync(package.Info("Scenes/Lobby.level"), {}, false, 0);
    EXPECT_EQ(Manager().SceneHandles().size(), 1u) << "released handles leave the list";
    third->Release();
}

TEST_F(ResourceManagerTest, AManagerDroppedWhileLoadsRunLeavesNoEngineBundleLoaded) {
    auto& package = Make();
    auto sword = Manager().LoadAssetAsync(package.Info("Assets/Sword.prefab"), 0);
    // The sword is finished first, so base.bundle is already loaded when top and mid start. The
    // drop below then meets a loaded bundle and loads in flight at the same time.
    sword->WaitForAsyncComplete();
    auto hero = Manager().LoadAssetAsync(package.Info("Assets/Hero.prefab"), 0);
    Frame();  // the hero's bundles are loading
    ASSERT_FALSE(hero->IsDone());
    // Shows that no running operation keeps the manager alive. If one did, the checks after the
    // reset would not be testing a dropped manager.
    const std::weak_ptr<PackageResourceManager> manager = package.Manager;
    package.Manager.reset();
    ASSERT_TRUE(manager.expired());
    // Gives the loads still running in the engine time to arrive after the manager has gone, which
    // is when a bundle could be left behind.
    Frames(4);
    EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty())
        << "nobody is left to unload what the manager had loaded";
    EXPECT_FALSE(sword->IsValid());
    EXPECT_FALSE(hero->IsValid());
}

TEST_F(ResourceManagerTest, AManagerDroppedAtAnyPointOfALoadFinalisesEveryOperationItHeld) {
    struct Case {
        const char* why;
        // Says when the drop should happen by looking at the provider's state, so the rows do not
        // depend on an exact number of frames.
        std::function<bool(const ProviderOperation&)> reached;
    };
    // True as soon as one of the provider's loaders is at the given step; the others may be
    // elsewhere.
    const auto anyLoaderIn = [](const ProviderOperation& provider, LoadBundleFileOperation::ESteps steps) {
        for (const auto& loader : provider.BundleLoaders())
            if (loader->Steps() == steps) return true;
        return false;
    };
    const std::vector<Case> cases = {
        {"before the first update: no loader started", [](const ProviderOperation&) { return true; }},
        {"one file loading, the other loaders waiting at the gate",
         [&](const ProviderOperation& p) { return anyLoaderIn(p, LoadBundleFileOperation::ESteps::CheckConcurrency); }},
        {"the bundles loaded, the asset load in flight",
         [](const ProviderOperation& p) { return p.Steps() == ProviderOperation::ESteps::ProcessBundleResult; }},
    };
    for (const auto& c : cases) {
        TestParameters parameters;
        // A limit of one lets a single loader through the gate and holds the others back, which
        // makes the second row reachable at all.
        parameters.BundleLoadingMaxConcurrency = 1;
        auto& package = Make(Standard(), parameters);
        auto hero = Manager().LoadAssetAsync(package.Info("Assets/Hero.prefab"), 0);
        const auto provider = hero->Provider();
        // Stops at the first frame in which the state is seen, with 20 as a bound against an
        // endless loop. The first row is true at once, so it runs no frame.
        for (int i = 0; i < 20 && !c.reached(*provider); ++i) Frame();
        // The loop may also end because its bound ran out, and a drop at the wrong point would
        // prove nothing.
        ASSERT_TRUE(c.reached(*provider)) << c.why;
        // Everything the provider drives, awaited from outside.
        std::vector<std::shared_ptr<AsyncOperationBase>> held(provider->BundleLoaders().begin(),
                                                              provider->BundleLoaders().end());
        // Loaders can also be listed as children, so the search keeps an operation from being held
        // twice.
        for (const auto& child : provider->Children())
            if (std::find(held.begin(), held.end(), child) == held.end()) held.push_back(child);
        std::vector<OperationTask> tasks;
        // The tasks are taken before the drop, as an awaiting caller would have done. They must
        // complete even though nothing drives the operations any longer.
        for (const auto& op : held) tasks.push_back(op->Task());
        _package->Manager.reset();
        Frames(2);
        for (size_t i = 0; i < held.size(); ++i)
            EXPECT_TRUE(tasks[i].IsCompleted()) << c.why << ": " << held[i]->ClassName() << " "
                                                << held[i]->GetOperationDesc() << " would be awaited forever";
        EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty()) << c.why;
        // TearDown runs once, after the whole loop, so each row clears its package and loaded
        // bundles here. Otherwise a leftover would count against the next row.
        _package.reset();
        engine::AssetBundle::UnloadAllAssetBundles(true);
    }
}

TEST_F(ResourceManagerTest, AHeldBackSceneLoadAbortedOrDroppedWithTheManagerLeavesNoEngineSceneBehind) {
    struct Case {
        const char* why;
        bool dropManager;
    };
    const std::vector<Case> cases = {
        {"the package's operations aborted", false},
        {"the manager dropped", true},
    };
    for (const auto& c : cases) {
        auto& package = Make();
        // The engine may already have scenes of its own, so the final count is compared with this
        // one and not with zero.
        const int32_t before = engine::SceneManager::SceneCount();
        // The third argument holds the scene back before activation, so the load cannot finish by
        // itself however many frames pass.
        auto scene = Manager().LoadSceneAsync(package.Info("Scenes/Lobby.level"), {}, true, 0);
        Frames(6);
        ASSERT_FALSE(scene->IsDone()) << c.why << ": held before activation";
        // The scene being loaded is the last in the engine's list. It exists there before it is
        // loaded, which is why an abandoned load could leave it behind.
        const auto engineScene = engine::SceneManager::GetSceneAt(engine::SceneManager::SceneCount() - 1);
        ASSERT_FALSE(engineScene->IsLoaded());
        if (c.dropManager) _package->Manager.reset();
        else OperationSystem::ClearPackageOperation("DefaultPackage");
        Frames(3);
        EXPECT_EQ(engine::SceneManager::SceneCount(), before) << c.why << ": the engine's load stayed pending";
        EXPECT_FALSE(engineScene->IsValid()) << c.why;
        EXPECT_FALSE(engineScene->IsLoaded()) << c.why << ": nobody asked for it any more";
        // Only the abort leaves the manager in place, so the failed status is asked for in that
        // row alone.
        if (!c.dropManager) {
            EXPECT_EQ(scene->Status(), EOperationStatus::Failed) << c.why;
            scene->Release();
        }
        _package.reset();
        engine::AssetBundle::UnloadAllAssetBundles(true);
    }
}

TEST_F(ResourceManagerTest, DiagnosticsListProvidersAndLoadersWithLiveReferencingBundles) {
    auto& package = Make();
    auto sword = Manager().LoadAssetAsync(package.Info("Assets/Sword.prefab"), 0);
    // Enough frames for the sword to finish, so that base.bundle is the only loader and the status
    // read later is Succeeded.
    Frames(3);
    auto bundles = Manager().GetDebugBundleInfos();
    ASSERT_EQ(bundles.size(), 1u);
    EXPECT_TRUE(bundles[0].ReferenceBundles.empty()) << "mid depends on base but has no live loader";
    // No frame follows this request: the new loaders and the provider must be listed as soon as
    // they are asked for.
    auto hero = Manager().LoadAssetAsync(package.Info("Assets/Hero.prefab"), 0);
    bundles = Manager().GetDebugBundleInfos();
    std::vector<std::string> names;
    for (const auto& info : bundles) names.push_back(info.BundleName);
    // Base comes first because the sword created it. The hero then asks for top, base and mid, but
    // base exists already, so only top and mid are appended.
    EXPECT_EQ(names, (std::vector<std::string>{"base.bundle", "top.bundle", "mid.bundle"})) << "in creation order";
    EXPECT_EQ(bundles[0].ReferenceBundles, std::vector<std::string>{"mid.bundle"});
    // The two references are the sword's provider and the hero's provider. The mid loader is
    // listed as a referencing bundle but adds nothing to this count.
    EXPECT_EQ(bundles[0].RefCount, 2);
    auto providers = Manager().GetDebugProviderInfos();
    ASSERT_EQ(providers.size(), 2u);
    EXPECT_EQ(providers[0].AssetPath, "Assets/Sword.prefab") << "in creation order";
    EXPECT_EQ(providers[0].Status, "Succeeded");
    EXPECT_EQ(providers[1].AssetPath, "Assets/Hero.prefab");
    // The main bundle comes first, followed by the dependencies in the order of the asset's own
    // list {0, 1}, which is base and then mid.
    EXPECT_EQ(providers[1].DependBundles, (std::vector<std::string>{"top.bundle", "base.bundle", "mid.bundle"}));
    sword->Release();
    hero->Release();
}

}  // namespace
}  // namespace qel::test
