/*
 * Runs bundle loaders through real asset requests and checks when each may start, how it ends
 * after a failure, an abort or a throw, and when it may be destroyed. A request creates a provider
 * that holds references on the loaders of the bundles it needs; frames then step provider and
 * loaders until they are done. Under a concurrency limit, loaders compete for the places counted
 * by BundleLoadingCount, and a place not given back would block the loads behind it. Where a test
 * tears down by hand, the order is handle, provider, loader, with dependent bundles first.
 */
#include "core/operations/OperationSystem.h"
#include "core/resource/AssetHandle.h"
#include "core/resource/UnloadAllAssetsOperation.h"
#include "tests/core/resource/ResourceTestBase.h"

#include <gtest/gtest.h>

#include <functional>

namespace qel::test {
namespace {

class BundleLoaderTest : public ResourceTestBase {
protected:
    // The bundles don't depend on each other, so each asset needs just its own file and waiting
    // can come from the concurrency limit alone.
    static std::vector<TestBundle> Three() {
        return {{"a.bundle", {}, {{"A"}}}, {"b.bundle", {}, {{"B"}}}, {"c.bundle", {}, {{"C"}}}};
    }
};

TEST_F(BundleLoaderTest, ConcurrencyLimitOfOneLoadsOneFileAtATimeAndSyncWaitsPassTheGate) {
    TestParameters parameters;
    parameters.BundleLoadingMaxConcurrency = 1;
    auto& package = Make(Three(), parameters);
    std::vector<std::shared_ptr<AssetHandle>> handles;
    for (const char* path : {"A", "B", "C"}) handles.push_back(Manager().LoadAssetAsync(package.Info(path), 0));
    int maxLoading = 0;
    for (int frame = 0; frame < 10; ++frame) {
        Frame();
        maxLoading = std::max(maxLoading, Manager().BundleLoadingCount());
    }
    // Exactly 1, not merely at most 1: a maximum of 0 would mean that no frame saw a load in
    // flight and the limit was not put to the test.
    EXPECT_EQ(maxLoading, 1) << "never more than the limit";
    for (const auto& h : handles) EXPECT_EQ(h->Status(), EOperationStatus::Succeeded) << "all got their turn";
    EXPECT_EQ(Manager().BundleLoadingCount(), 0);
    for (const auto& h : handles) h->Release();

    auto& fresh = Make(Three(), parameters);
    auto waiting = Manager().LoadAssetAsync(fresh.Info("A"), 0);
    Frame();
    EXPECT_EQ(Manager().BundleLoadingCount(), 1);
    auto forced = Manager().LoadAssetAsync(fresh.Info("B"), 0);
    forced->WaitForAsyncComplete();
    EXPECT_EQ(forced->Status(), EOperationStatus::Succeeded) << "a synchronous load passes a full gate";
    // The 1 is A, still loading; had B kept a place, the count would be 2.
    EXPECT_EQ(Manager().BundleLoadingCount(), 1) << "and gives its place back";
    waiting->Release();
    forced->Release();
}

TEST_F(BundleLoaderTest, FailedMainBundleStillDrivesItsOtherLoadersToTheEnd) {
    auto bundles = Standard();
    bundles[2].WriteFile = false;  // top.bundle, the hero's main bundle, is missing
    TestParameters parameters;
    parameters.BundleLoadingMaxConcurrency = 2;
    auto& package = Make(bundles, parameters);
    auto hero = Manager().LoadAssetAsync(package.Info("Assets/Hero.prefab"), 0);
    Frames(6);
    EXPECT_EQ(hero->LastError(), "Not found bundle file : top.bundle");
    // Hero's provider has failed by now, yet base and mid must still run to done: a loader left
    // part-way would hold one of the two places and refuse destruction with an exception.
    for (const auto& loader : hero->Provider()->BundleLoaders())
        EXPECT_TRUE(loader->IsDone()) << loader->TargetBundleInfo().Bundle().BundleName << " was left mid-way";
    EXPECT_EQ(Manager().BundleLoadingCount(), 0) << "no loading slot stays taken";
    hero->Release();
    EXPECT_NO_THROW(Manager().TryUnloadUnusedAsset(package.Info("Assets/Hero.prefab"), 10));
    EXPECT_TRUE(Manager().ActiveBundleLoaders().empty());
}

TEST_F(BundleLoaderTest, DestroyRulesFollowReferencesAndDependentBundles) {
    auto& package = Make();
    auto hero = Manager().LoadAssetAsync(package.Info("Assets/Hero.prefab"), 0);
    hero->WaitForAsyncComplete();
    auto base = Manager().TryGetBundleFileLoader("base.bundle");
    EXPECT_FALSE(base->CanDestroyLoader()) << "referenced by the provider";
    // The refusal has to come before any state changes, because the provider goes on using this
    // loader's result.
    EXPECT_THROW(base->DestroyLoader(), std::logic_error);
    EXPECT_FALSE(base->IsDestroyed()) << "a refused destroy does not mark the loader";
    EXPECT_TRUE(base->Result());

    hero->Release();
    // Releasing the handle leaves the provider in place. Destroying it through top, the main
    // bundle, also drops its references on base and mid, which takes base to 0.
    Manager().TryGetBundleFileLoader("top.bundle")->TryDestroyProviders();
    EXPECT_EQ(base->RefCount(), 0);
    EXPECT_FALSE(base->CanDestroyLoader()) << "mid and top still depend on it and are loaded";
    EXPECT_TRUE(base->CanReleaseLoader());
    // top goes first because it depends on mid. DestroyLoader leaves the loader registered, so
    // RemoveLoader has to follow.
    for (const char* name : {"top.bundle", "mid.bundle"}) {
        Manager().TryGetBundleFileLoader(name)->DestroyLoader();
        Manager().RemoveLoader(name);
    }
    EXPECT_TRUE(base->CanDestroyLoader());
}

TEST_F(BundleLoaderTest, ABundleListedAsItsOwnDependentIsStillUnloaded) {
    // loop depends on itself and on base; top depends on loop.
    auto& package =
        Make({{"base.bundle", {}, {{"Base"}}}, {"loop.bundle", {1, 0}, {{"Loop"}}}, {"top.bundle", {1}, {{"Top"}}}});
    auto top = Manager().LoadAssetAsync(package.Info("Top"), 0);
    auto loop = Manager().LoadAssetAsync(package.Info("Loop"), 0);
    top->WaitForAsyncComplete();
    loop->WaitForAsyncComplete();
    ASSERT_EQ(loop->Status(), EOperationStatus::Succeeded) << "such manifests are still accepted";
    loop->Release();
    Manager().TryUnloadUnusedAsset(package.Info("Loop"), 1);
    EXPECT_TRUE(Manager().TryGetBundleFileLoader("loop.bundle")) << "a real dependent (top) still counts";
    top->Release();
    // top has to go first. After that the sole dependent listed for loop is loop itself; if that
    // entry counted, loop would wait for its own unloading for ever.
    Manager().TryUnloadUnusedAsset(package.Info("Top"), 1);
    Manager().TryUnloadUnusedAsset(package.Info("Loop"), 1);
    EXPECT_FALSE(Manager().TryGetBundleFileLoader("loop.bundle")) << "its self-reference does not pin it";
}

TEST_F(BundleLoaderTest, AbortFailsALoaderWaitingForItsTurnAndDestroyFailsAnUnstartedOne) {
    TestParameters parameters;
    parameters.BundleLoadingMaxConcurrency = 1;
    auto& package = Make(Three(), parameters);
    auto a = Manager().LoadAssetAsync(package.Info("A"), 0);
    auto b = Manager().LoadAssetAsync(package.Info("B"), 0);
    // One frame lets A take the place and leaves B at the gate, the step that the abort below is
    // meant to hit.
    Frame();
    auto waiting = Manager().TryGetBundleFileLoader("b.bundle");
    ASSERT_EQ(waiting->Steps(), LoadBundleFileOperation::ESteps::CheckConcurrency);
    waiting->TryAbortLoader();
    EXPECT_EQ(waiting->Error(), "Abort bundle loader !");
    Frames(3);
    EXPECT_EQ(b->LastError(), "Abort bundle loader !") << "its provider fails with the loader's error";

    auto c = Manager().LoadAssetAsync(package.Info("C"), 0);
    c->Release();  // never started: the provider idles without a reference
    // Removes the idle provider, which would otherwise keep a reference on the loader and make
    // DestroyLoader throw.
    Manager().TryGetBundleFileLoader("c.bundle")->TryDestroyProviders();
    auto idle = Manager().TryGetBundleFileLoader("c.bundle");
    idle->DestroyLoader();
    EXPECT_EQ(idle->Error(), "Bundle loader destroyed !");
    EXPECT_EQ(package.FileSystem->LoadCount, 1) << "neither the aborted nor the idle loader read its file";
    a->Release();
    b->Release();
}

TEST_F(BundleLoaderTest, AFileLoadEndedByAnExceptionOrAnAbortGivesItsPlaceBack) {
    struct Case {
        const char* why;
        std::function<void(ResourceTestPackage&)> before;  // before the first frame
        std::function<void()> after;                       // once a.bundle holds the only place
    };
    const std::vector<Case> cases = {
        {"the file system throws when asked for the load",
         [](ResourceTestPackage& package) { package.FileSystem->ThrowOnLoad = {"a.bundle"}; }, [] {}},
        {"the package's operations are aborted mid-load", [](ResourceTestPackage&) {},
         [] { OperationSystem::ClearPackageOperation("DefaultPackage"); }},
    };
    for (const auto& c : cases) {
        TestParameters parameters;
        parameters.BundleLoadingMaxConcurrency = 1;
        auto& package = Make(Three(), parameters);
        c.before(package);
        auto a = Manager().LoadAssetAsync(package.Info("A"), 0);
        Frame();
        c.after();
        // B is requested after the abort on purpose; requested earlier, it would be aborted along
        // with A's load. With one place, its success shows that A's was returned.
        auto b = Manager().LoadAssetAsync(package.Info("B"), 0);
        Frames(4);
        EXPECT_EQ(a->Status(), EOperationStatus::Failed) << c.why;
        EXPECT_EQ(b->Status(), EOperationStatus::Succeeded) << c.why << ": the next load got the place";
        EXPECT_EQ(Manager().BundleLoadingCount(), 0) << c.why;
        // The handles of A and B are still held here: unload-all does not wait for their release,
        // but a loader stuck in loading could not be destroyed.
        auto unload = std::make_shared<UnloadAllAssetsOperation>(package.Manager, UnloadAllAssetsOptions{});
        OperationSystem::StartOperation("DefaultPackage", unload);
        Frames(2);
        EXPECT_EQ(unload->Status(), EOperationStatus::Succeeded) << c.why << ": the failed loader can be destroyed";
        EXPECT_TRUE(Manager().ActiveBundleLoaders().empty()) << c.why;
        a->Release();
        b->Release();
    }
}

}  // namespace
}  // namespace qel::test
