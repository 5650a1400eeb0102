/*
 * Drives an asset load into failure by three routes: an exception, a stalled synchronous wait and
 * an abort from the scheduler. A table row holds one hook run before the load and one run after
 * it, and the shared checks then ask for one completion call, a failed status, no lingering
 * loading state and a complete unload.
 */
#include "core/operations/OperationSystem.h"
#include "core/resource/AssetHandle.h"
#include "tests/core/resource/ResourceTestBase.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qel::test {
namespace {

using engine::LogType;

class ProviderFailureTest : public ResourceTestBase {};

TEST_F(ProviderFailureTest, AProviderFailedFromOutsideItsStepsEndsLikeAnyOtherFailure) {
    struct Case {
        const char* why;
        std::function<void(ResourceTestPackage&)> arrange;  // before the load
        std::function<void(AssetHandle&)> act;              // after the load was asked for
        std::string error;
    };
    const std::vector<Case> cases = {
        {"the game's bundle result throws inside the provider's step",
         [](ResourceTestPackage& package) { package.FileSystem->ThrowOnAssetLoad = {"base.bundle"}; },
         [](AssetHandle&) {}, "Refused to load asset Assets/Sword.prefab"},
        {"a synchronous wait runs out of guarded steps",
         [](ResourceTestPackage& package) { package.FileSystem->StallAssetLoad = {"base.bundle"}; },
         [](AssetHandle& handle) { handle.WaitForAsyncComplete(); },
         "Operation AssetProvider failed to wait for async complete !"},
        {"the package's operations are aborted while the bundle loads", [](ResourceTestPackage&) {},
         [](AssetHandle&) {
             // One frame runs first, so that the abort meets a load already under way and not one
             // still waiting for its first update.
             Frame();
             OperationSystem::ClearPackageOperation("DefaultPackage");
         },
         "user abort"},
    };
    for (const auto& c : cases) {
        auto& package = Make();
        c.arrange(package);
        auto handle = Manager().LoadAssetAsync(package.Info("Assets/Sword.prefab"), 0);
        int calls = 0;
        std::string seen;
        // Subscribed before act runs, because the synchronous wait and the abort can end the load
        // inside that call.
        handle->Completed().Add([&](AssetHandle& h) {
            ++calls;
            seen = h.LastError();
        });
        c.act(*handle);
        Frames(4);
        EXPECT_EQ(calls, 1) << c.why << ": the handle hears of the failure, once";
        EXPECT_EQ(seen, c.error) << c.why;
        EXPECT_EQ(handle->Status(), EOperationStatus::Failed) << c.why;
        EXPECT_FALSE(handle->Provider()->IsLoading()) << c.why;
        handle->Release();
        // Ten passes are ample for the one loader involved, so anything left afterwards is still
        // referenced or still counted as loading.
        Manager().TryUnloadUnusedAsset(package.Info("Assets/Sword.prefab"), 10);
        EXPECT_TRUE(Manager().ActiveProviders().empty()) << c.why << ": the failed provider can be destroyed";
        EXPECT_TRUE(Manager().ActiveBundleLoaders().empty()) << c.why << ": and its bundle is not pinned";
    }
    // Read once after the loop: the throwing row supplies the single entry, and the stalled and
    // aborted rows must add none.
    EXPECT_EQ(Log().Count(LogType::Exception), 1u) << "the thrown step is logged as an exception";
}

}  // namespace
}  // namespace qel::test
