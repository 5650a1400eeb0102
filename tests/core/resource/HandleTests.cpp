/*
 * Checks what a caller sees through asset, sub-asset, raw file and scene handles before, during
 * and after a load, and after release. Repeated requests for one asset share a provider, which
 * counts the handles and carries the result; a handle reads through it until released and then
 * answers with neutral values, warnings or exceptions. Completion callbacks run while frames are
 * stepped, or inside Add when the load has already ended. Tests that need a broken or odd package
 * alter the standard bundle list before Make.
 */
#include "core/resource/AssetHandle.h"
#include "core/resource/InstantiateOperation.h"
#include "core/resource/RawFileHandle.h"
#include "core/resource/SceneHandle.h"
#include "core/resource/SubAssetsHandle.h"
#include "engine/bundle/AssetObject.h"
#include "tests/core/resource/ResourceTestBase.h"

#include <gtest/gtest.h>

#include <limits>

namespace qel::test {
namespace {

using engine::GameObject;
using engine::LogType;

class HandleTest : public ResourceTestBase {};

TEST_F(HandleTest, ReleasedHandleIsInvalidOnceAndForAll) {
    auto& package = Make();
    auto first = Manager().LoadAssetAsync(package.Info("Assets/Sword.prefab"), 0);
    auto second = Manager().LoadAssetAsync(package.Info("Assets/Sword.prefab"), 0);
    first->WaitForAsyncComplete();
    const auto provider = first->Provider();
    EXPECT_EQ(provider->RefCount(), 2);

    first->Release();
    EXPECT_EQ(provider->RefCount(), 1);
    EXPECT_TRUE(second->AssetObject()) << "the other handle keeps the provider and its result";
    EXPECT_FALSE(provider->IsDestroyed());

    Log().Clear();
    first->Release();
    EXPECT_TRUE(Log().Contains(LogType::Warning, "Operation handle is released : Assets/Sword.prefab"));
    // One handle may give back one count: a second decrement would bring 1 to 0 and let the
    // provider be unloaded while second still uses it.
    EXPECT_EQ(provider->RefCount(), 1) << "a second release changes nothing";
    // Done with status None: loops that wait on IsDone end after a release, but being done does
    // not mean that the load succeeded.
    EXPECT_TRUE(first->IsDone());
    EXPECT_EQ(first->Status(), EOperationStatus::None);
    EXPECT_FALSE(first->MoveNext()) << "a frame-stepped wait ends at once";
    EXPECT_FALSE(first->Task());
    EXPECT_EQ(first->GetAssetInfo()->AssetPath(), "Assets/Sword.prefab") << "the request stays readable";
    EXPECT_THROW(
        {
            try {
                first->Completed().Add([](AssetHandle&) {});
            } catch (const std::logic_error& e) {
                EXPECT_STREQ(e.what(), "AssetHandle is invalid");
                // The inner catch checks the text; rethrowing lets EXPECT_THROW check the type,
                // which it could not do once the exception is swallowed.
                throw;
            }
        },
        std::logic_error);
    second->Release();
}

TEST_F(HandleTest, CallbacksRunOnceOnCompletionOrAtOnceWhenAlreadyDone) {
    auto& package = Make();
    auto handle = Manager().LoadAssetAsync(package.Info("Assets/Sword.prefab"), 0);
    int early = 0;
    handle->Completed().Add([&](AssetHandle& h) {
        ++early;
        EXPECT_EQ(h.Status(), EOperationStatus::Succeeded) << "callbacks see the final status";
        throw std::runtime_error("a faulty callback");
    });
    Frames(4);
    EXPECT_EQ(early, 1);
    EXPECT_EQ(handle->Status(), EOperationStatus::Succeeded) << "a throwing callback does not fail the load";
    // Exactly one Exception entry: the callback's throw is caught and logged, and the callback is
    // not tried again.
    EXPECT_EQ(Log().Count(LogType::Exception), 1u);

    int late = 0;
    handle->Completed().Add([&](AssetHandle&) { ++late; });
    // No frame runs between Add and this check, so code that registers late must be ready for the
    // callback before Add returns.
    EXPECT_EQ(late, 1) << "added after completion: called inside the registration";
    Frames(2);
    EXPECT_EQ(early, 1);
    EXPECT_EQ(late, 1);
    handle->Release();
}

TEST_F(HandleTest, HandlesOfOneProviderAreCalledBackInCreationOrder) {
    for (const bool weak : {false, true}) {  // the handle set, then the weak list
        TestParameters parameters;
        parameters.UseWeakReferenceHandle = weak;
        auto& package = Make(Standard(), parameters);
        // Owns the handles for the whole case, which the weak list does not do.
        std::vector<std::shared_ptr<AssetHandle>> handles;
        std::vector<int> order;
        // With 24 handles, a set walked in hash order has next to no chance of matching creation
        // order by accident.
        for (int i = 0; i < 24; ++i) {
            handles.push_back(Manager().LoadAssetAsync(package.Info("Assets/Sword.prefab"), 0));
            handles.back()->Completed().Add([&order, i](AssetHandle&) { order.push_back(i); });
        }
        Frames(4);
        std::vector<int> expected(24);
        for (int i = 0; i < 24; ++i) expected[static_cast<size_t>(i)] = i;
        EXPECT_EQ(order, expected) << (weak ? "weak" : "strong") << ": never in pointer-hash order";
        for (const auto& h : handles) h->Release();
    }
}

TEST_F(HandleTest, FailedHandleAnswersWithNeutralValuesAndCallsBackAtOnce) {
    auto bundles = Standard();
    bundles[0].WriteFile = false;  // base.bundle is missing
    auto& package = Make(bundles);
    auto raw = Manager().LoadRawFileAsync(package.Info("Assets/Note.txt"), 0);
    auto scene = Manager().LoadSceneAsync(package.Info("Scenes/Lobby.level"), {}, false, 0);
    // The comma operator sets the lock between the second and third request, so just this one is
    // refused. The first two were accepted and fail later, on the missing file.
    auto locked = (Manager().SetLoadOperationLocked(true),
                   Manager().LoadSceneAsync(package.Info("Scenes/Lobby.level"), {}, true, 0));
    Manager().SetLoadOperationLocked(false);
    Frames(3);
    ASSERT_EQ(raw->Status(), EOperationStatus::Failed);
    EXPECT_EQ(raw->LastError(), "Not found bundle file : base.bundle");
    EXPECT_TRUE(raw->GetRawFileData().empty()) << "a failed raw load has no file to read";
    EXPECT_EQ(raw->GetRawFileText(), "");
    EXPECT_EQ(raw->GetRawFilePath(), "");
    // Refused and failed differ: locked never got as far as a scene load, while scene did and
    // still accepts UnSuspend after its failure.
    EXPECT_FALSE(locked->UnSuspend()) << "a refused scene request has nothing to hold back";
    EXPECT_TRUE(scene->UnSuspend());
    const auto status = locked->GetDownloadStatus();
    EXPECT_FALSE(status.IsDone);
    EXPECT_EQ(status.TotalBytes, 0) << "a request without bundles reports the empty status instead of throwing";
    std::string seen;
    locked->Completed().Add([&](SceneHandle& h) { seen = h.LastError(); });
    EXPECT_EQ(seen, "The load operation locked !");
    raw->Release();
    scene->Release();
    locked->Release();
}

TEST_F(HandleTest, EmptyBundleFilesReportTheirDownloadDoneOnceLoaded) {
    auto bundles = Standard();
    // With 0 of 0 bytes there is no ratio to compute, so IsDone and Progress 1 have to come from
    // the loaders' state.
    for (auto& bundle : bundles) bundle.FileSize = 0;
    auto& package = Make(bundles);
    auto hero = Manager().LoadAssetAsync(package.Info("Assets/Hero.prefab"), 0);  // all three bundles
    EXPECT_FALSE(hero->GetDownloadStatus().IsDone) << "nothing is loaded yet";
    hero->WaitForAsyncComplete();
    ASSERT_EQ(hero->Status(), EOperationStatus::Succeeded) << hero->LastError();
    const auto status = hero->GetDownloadStatus();
    EXPECT_TRUE(status.IsDone) << "done means done, whatever the byte count";
    EXPECT_EQ(status.Progress, 1.0f);
    EXPECT_EQ(status.TotalBytes, 0);
    hero->Release();
}

TEST_F(HandleTest, HostileBundleSizesNeitherOverflowNorCountBelowZero) {
    constexpr int64_t Max = std::numeric_limits<int64_t>::max();
    struct Case {
        std::vector<int64_t> Sizes;  // of the three bundles Hero needs
        int64_t Total;
    };
    // The total is a sum that stops at Max and skips negative sizes. In the second row -5 adds 0,
    // so 0 + 10 + 0 = 10 where a plain sum gives 5. In the third, Max + 0 + 3 stays at Max; adding
    // -Max would first cancel to 0 and end at 3.
    const Case cases[] = {
        {{Max, Max, Max}, Max},  // the sum would wrap around to a negative total
        {{-5, 10, 0}, 10},       // a negative size counts as nothing
        {{Max, -Max, 3}, Max},   // a negative size cannot cancel a saturated one
    };
    for (const auto& c : cases) {
        auto bundles = Standard();
        for (size_t i = 0; i < bundles.size() && i < c.Sizes.size(); ++i) bundles[i].FileSize = c.Sizes[i];
        auto& package = Make(bundles);
        auto hero = Manager().LoadAssetAsync(package.Info("Assets/Hero.prefab"), 0);
        EXPECT_EQ(hero->GetDownloadStatus().TotalBytes, c.Total);
        hero->WaitForAsyncComplete();
        ASSERT_EQ(hero->Status(), EOperationStatus::Succeeded) << hero->LastError();
        const auto status = hero->GetDownloadStatus();
        EXPECT_EQ(status.TotalBytes, c.Total);
        // The two bounds also reject NaN, which compares false with everything.
        EXPECT_GE(status.Progress, 0.0f);
        EXPECT_LE(status.Progress, 1.0f);
        hero->Release();
    }
}

TEST_F(HandleTest, SubAssetLookupTakesTheFirstOfTheTypeInListOrder) {
    auto& package = Make();
    auto handle = Manager().LoadSubAssetsAsync(package.Info("Assets/Sword.prefab"), 0);
    handle->WaitForAsyncComplete();
    ASSERT_EQ(handle->SubAssetObjects().size(), 4u) << "the asset and its three sub-objects";
    // Name and type must match together. The list holds a Mesh and then a GameObject, both named
    // Blade; stopping at the first name would find the Mesh and return nothing.
    auto blade = handle->GetSubAssetObject<GameObject>("Blade");
    ASSERT_TRUE(blade) << "the first Blade is a Mesh; the first of the asked type is the second";
    EXPECT_EQ(handle->GetSubAssetObject<engine::AssetObject>("Blade")->TypeName(), "Mesh");
    EXPECT_EQ(handle->GetSubAssetObjects<GameObject>().size(), 3u);
    EXPECT_FALSE(handle->GetSubAssetObject<GameObject>("Guard"));
    EXPECT_TRUE(Log().Contains(LogType::Warning, "Not found sub asset object : Guard"));
    handle->Release();
}

TEST_F(HandleTest, InstantiateClonesTheTemplateOrFailsWithTheReason) {
    auto& package = Make();
    auto handle = Manager().LoadAssetAsync(package.Info("Assets/Sword.prefab"), 0);
    // Requested before the load is done: the operation waits for the handle, then clones.
    auto hidden = handle->InstantiateAsync(false);
    auto parent = GameObject::Create("Rack");
    auto placed = handle->InstantiateAsync(engine::Vector3{1, 2, 3}, engine::Quaternion::Identity(), parent);
    Frames(4);
    ASSERT_EQ(hidden->Status(), EOperationStatus::Succeeded) << hidden->Error();
    EXPECT_FALSE(hidden->Result->ActiveSelf()) << "active=false deactivates the clone";
    EXPECT_EQ(placed->Result->Parent(), parent);
    EXPECT_EQ(placed->Result->Position(), (engine::Vector3{1, 2, 3}));
    EXPECT_TRUE(handle->InstantiateSync());
    EXPECT_EQ(handle->GetAssetObject<GameObject>()->Name(), "Assets/Sword.prefab");
    EXPECT_FALSE(handle->GetAssetObject<engine::AssetObject>()) << "typed getter checks the type";

    auto note = Manager().LoadAssetAsync(package.Info("Assets/Note.txt"), 0);
    auto notATemplate = note->InstantiateAsync();
    // The file holds a GameObject, so asking for it as AssetObject finds no object; the clone
    // fails with the "null" text instead of the "not a scene object template" one that the note
    // gives.
    auto missing =
        Manager().LoadAssetAsync(package.Info("Assets/Sword.prefab", engine::TypeOf<engine::AssetObject>()), 0);
    auto nothing = missing->InstantiateAsync();
    handle->Release();
    // A request through a released handle does not throw, unlike Completed().Add; it returns an
    // operation that fails with its reason.
    auto released = handle->InstantiateAsync();
    Frames(4);
    EXPECT_EQ(notATemplate->Error(), "AssetObject is not a scene object template.");
    EXPECT_EQ(nothing->Error(), "AssetObject is null.");
    EXPECT_EQ(released->Error(), "AssetHandle is invalid.");
    note->Release();
    missing->Release();
}

}  // namespace
}  // namespace qel::test
