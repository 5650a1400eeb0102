/*
 * Exercises the objects that serve assets and scenes out of an opened bundle, without a
 * bundle-loading operation in front of them. OpenBase wraps the engine bundle of the first
 * manifest entry in an AssetBundleResult, and the operations made from that result are started and
 * stepped by the test itself. Run covers the plain case, while tests that need a half-finished
 * state make the start, frame and update calls by hand. Failures are checked by exact text and by
 * the number of log lines they leave.
 */
#include "core/manifest/AssetInfo.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AssetObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "filesystems/bundle/AssetBundleResult.h"
#include "filesystems/bundle/RawBundleResult.h"
#include "filesystems/bundle/VirtualBundleResult.h"
#include "tests/core/resource/ResourceTestBase.h"

#include <gtest/gtest.h>

namespace qel::test {
namespace {

using engine::LogType;

class BundleResultTest : public ResourceTestBase {
protected:
    // The engine bundle of base.bundle opened directly, wrapped as the file systems do.
    std::shared_ptr<AssetBundleResult> OpenBase() {
        auto& package = Make();
        const auto& bundle = package.Manifest->BundleList[0];
        auto engineBundle = engine::AssetBundle::LoadFromFile(package.FileSystem->GetBundleFilePath(bundle));
        return std::make_shared<AssetBundleResult>(*package.FileSystem, bundle, engineBundle, nullptr);
    }
    // Returns the operation with its concrete type, so a caller can read its typed Result as well
    // as Status and Error.
    template <typename TOp>
    static std::shared_ptr<TOp> Run(std::shared_ptr<TOp> op) {
        op->StartOperation();
        // Five frames at most: an operation that never finishes comes back unfinished and fails
        // the caller's checks instead of hanging the test. One that is already done after
        // StartOperation gets no frame at all.
        for (int i = 0; i < 5 && !op->IsDone(); ++i) {
            // The engine frame comes first, so the update that follows sees what the engine got
            // done in it.
            ResourceTestPackage::Frame();
            op->UpdateOperation();
        }
        return op;
    }
};

TEST_F(BundleResultTest, MissingAssetsFailWithTheTypedOrUntypedTextLoggedOnce) {
    auto result = OpenBase();
    const auto* gameObject = engine::TypeOf<engine::GameObject>();
    auto untyped = Run(result->LoadAssetAsync(_package->Info("Assets/Sword.prefab")));
    EXPECT_EQ(untyped->Status(), EOperationStatus::Succeeded);
    auto wrongType = Run(result->LoadAssetAsync(_package->Info("Assets/Note.txt", gameObject)));
    EXPECT_EQ(wrongType->Error(),
              "Failed to load asset : Assets/Note.txt AssetType : qel::engine::GameObject "
              "AssetBundle : base.bundle");
    // The one line belongs to the wrong-type request; the untyped success before it must log
    // nothing.
    EXPECT_EQ(Log().Count(LogType::Error), 1u);
    auto elsewhere = Run(result->LoadAssetAsync(_package->Info("Assets/Mid.prefab")));
    EXPECT_EQ(elsewhere->Error(), "Failed to load asset : Assets/Mid.prefab AssetType : null AssetBundle : base.bundle")
        << "an untyped request names no type";
    EXPECT_EQ(Log().Count(LogType::Error), 2u);
    auto none = Run(result->LoadAllAssetsAsync(_package->Info("Assets/Sword.prefab", engine::TypeOf<engine::Scene>())));
    EXPECT_EQ(none->Status(), EOperationStatus::Succeeded) << "all assets of an absent type: an empty array";
    EXPECT_TRUE(none->Result.empty());
}

TEST_F(BundleResultTest, UnloadedEngineBundleIsReportedWithoutAnEngineCall) {
    auto result = OpenBase();
    // Holding the asset keeps its object reachable after the unload, so IsDestroyed can still be
    // asked.
    const auto asset = Run(result->LoadAssetAsync(_package->Info("Assets/Sword.prefab")))->Result;
    // Has to be weak: a shared pointer held here would itself keep the engine bundle alive, and
    // expired() below could not become true.
    const std::weak_ptr<engine::AssetBundle> engineBundle = result->Bundle();
    result->UnloadBundleFile();
    EXPECT_TRUE(asset->IsDestroyed()) << "objects go with their bundle";
    EXPECT_TRUE(engineBundle.expired()) << "an unloaded engine bundle still holds its bytes: the result lets it go";
    auto op = Run(result->LoadSubAssetsAsync(_package->Info("Assets/Sword.prefab")));
    EXPECT_EQ(op->Error(), "The bundle base.bundle has been destroyed due to native engine bugs !");
    EXPECT_EQ(Log().Count(LogType::Error), 0u) << "this failure is not logged";
}

TEST_F(BundleResultTest, SyncWaitOnAnAsyncAssetLoadWarnsOnceAndCompletes) {
    auto result = OpenBase();
    auto op = result->LoadAssetAsync(_package->Info("Assets/Sword.prefab"));
    op->StartOperation();
    // No engine frame runs between this update and the wait, so the load is still pending and the
    // wait has to force it.
    op->UpdateOperation();
    ASSERT_FALSE(op->IsDone());
    op->WaitForAsyncComplete();
    EXPECT_EQ(op->Status(), EOperationStatus::Succeeded);
    EXPECT_EQ(Log().Count(LogType::Warning), 1u);
    EXPECT_TRUE(Log().Contains(LogType::Warning, "Suspend the main thread to load native asset."));
}

TEST_F(BundleResultTest, SuspendedSceneFinishesOnlyAfterUnSuspendAndRunsAtPriority100) {
    auto result = OpenBase();
    const engine::LoadSceneParameters additive(engine::LoadSceneMode::Additive);
    // An engine request at the default priority, made first and held as well:
    // released in the same frame, ours must still activate first.
    auto other = engine::SceneManager::LoadSceneAsync("Scenes/Lobby.level", additive);
    other->SetAllowSceneActivation(false);
    auto op = result->LoadSceneOperation(_package->Info("Scenes/Lobby.level"), additive, true);
    op->StartOperation();
    // Several frames give the held load time to get as far as it can. It then stands at a scene
    // that is already in Result but not loaded, with the operation not done.
    for (int i = 0; i < 4; ++i) {
        ResourceTestPackage::Frame();
        op->UpdateOperation();
    }
    EXPECT_FALSE(op->IsDone());
    ASSERT_TRUE(op->Result);
    EXPECT_FALSE(op->Result->IsLoaded());
    op->UnSuspendLoad();
    other->SetAllowSceneActivation(true);
    // This update comes after the release and before the frame, so the operation can act on
    // UnSuspendLoad first. The single frame must then be enough for both scenes, and the last
    // update picks up the outcome.
    op->UpdateOperation();
    ResourceTestPackage::Frame();
    op->UpdateOperation();
    EXPECT_EQ(op->Status(), EOperationStatus::Succeeded);
    EXPECT_TRUE(op->Result->IsLoaded());
    ASSERT_TRUE(other->IsDone());
    EXPECT_EQ(engine::SceneManager::GetActiveScene(), op->Result)
        << "the first scene to activate becomes active: ours ran ahead at priority 100";
}

TEST_F(BundleResultTest, SyncWaitOnAHeldSceneLoadActivatesItInsteadOfReportingALoadingScene) {
    auto result = OpenBase();
    // The last argument holds the scene as in the test above, but UnSuspendLoad is not called
    // here: the wait alone has to get past the hold.
    auto op = result->LoadSceneOperation(_package->Info("Scenes/Lobby.level"), {}, true);
    op->StartOperation();
    op->UpdateOperation();
    op->WaitForAsyncComplete();
    EXPECT_EQ(op->Status(), EOperationStatus::Succeeded);
    EXPECT_TRUE(op->Result->IsLoaded()) << "success means the scene is there";
    // The error line is expected although the operation succeeds, so log and status have to be
    // checked separately.
    EXPECT_TRUE(Log().Contains(LogType::Error, "The scene is loading asyn !"));
    // A prefab's path is not a scene, so the unsuspended request ends with the scene failure text.
    auto missing = Run(result->LoadSceneOperation(_package->Info("Assets/Sword.prefab"), {}, false));
    EXPECT_EQ(missing->Error(), "Failed to load scene : Assets/Sword.prefab");
}

TEST_F(BundleResultTest, RawAndVirtualKindsFailWithTheirOwnTextsButStillRead) {
    auto& package = Make();
    const auto& bundle = package.Manifest->BundleList[0];
    RawBundleResult raw(*package.FileSystem, bundle);
    VirtualBundleResult simulated(*package.FileSystem, bundle);
    const auto info = package.Info("Assets/Sword.prefab");
    // The eight operations have different types, so they are kept by their common base, which is
    // enough for Status and Error.
    const std::vector<std::pair<std::shared_ptr<AsyncOperationBase>, std::string>> cases = {
        {raw.LoadAssetAsync(info), "RawBundleLoadAssetOperation not support load asset !"},
        {raw.LoadSubAssetsAsync(info), "RawBundleLoadSubAssetsOperation not support load sub assets !"},
        {raw.LoadAllAssetsAsync(info), "RawBundleLoadAllAssetsOperation not support load all assets !"},
        {raw.LoadSceneOperation(info, {}, false), "RawBundleLoadSceneOperation not support load scene !"},
        {simulated.LoadAssetAsync(info), "VirtualBundleLoadAssetOperation only support native editor platform !"},
        {simulated.LoadSubAssetsAsync(info),
         "VirtualBundleLoadSubAssetsOperation only support native editor platform !"},
        {simulated.LoadAllAssetsAsync(info),
         "VirtualBundleLoadAllAssetsOperation only support native editor platform !"},
        {simulated.LoadSceneOperation(info, {}, false),
         "VirtualBundleLoadSceneOperation only support native editor platform !"},
    };
    for (const auto& [op, text] : cases) {
        // No frame or update follows, so the failure has to be set within StartOperation.
        op->StartOperation();
        EXPECT_EQ(op->Status(), EOperationStatus::Failed) << text;
        EXPECT_EQ(op->Error(), text);
    }
    EXPECT_EQ(Log().Count(LogType::Error), 0u) << "none of these is logged";
    EXPECT_EQ(raw.GetBundleFilePath(), _dir.Str() + "/base.bundle");
    // One side returns bytes and the other text, so the sizes are compared. The next check rules
    // out that they agree merely because both are empty.
    EXPECT_EQ(raw.ReadBundleFileData().size(), simulated.ReadBundleFileText().size());
    EXPECT_FALSE(raw.ReadBundleFileData().empty());
}

}  // namespace
}  // namespace qel::test
