/*
 * Checks the query and load calls of a resource package with no active manifest, with a replaced
 * one, and with bundles that are absent or unclaimed. Tests adjust the shared _setup before the
 * package is made ready, then compare asset infos, handles and log entries with exact texts. A
 * load call reports trouble through a failed handle and not by throwing, so the tests read Status
 * and LastError. Async work is moved on by running frames, and handles are released before a test
 * ends.
 */
#include "core/package/ResourcePackage.h"
#include "core/resource/AllAssetsHandle.h"
#include "core/resource/AssetHandle.h"
#include "core/resource/ProviderOperation.h"
#include "core/resource/RawFileHandle.h"
#include "core/resource/SceneHandle.h"
#include "core/resource/SubAssetsHandle.h"
#include "tests/core/package/ResourcePackageTestBase.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qel::test {
namespace {

using engine::LogType;
using ELoadMethod = AssetInfo::ELoadMethod;

class ResourcePackageLoadingTest : public ResourcePackageTestBase {
protected:
    // Every load kind over one request, as (kind, handle status, handle error) after the call.
    struct Outcome {
        const char* kind;
        std::shared_ptr<HandleBase> handle;
    };
    // The elements of a braced list are evaluated left to right, so the calls run in the order
    // written, each sync form before its async one. The caller has to release the handles, which
    // ExpectAllFailed does. The info may be null: that is one of the cases passed in.
    static std::vector<Outcome> LoadEveryKind(ResourcePackage& package, const std::shared_ptr<AssetInfo>& info) {
        return {
            {"asset sync", package.LoadAssetSync(info)},
            {"asset async", package.LoadAssetAsync(info)},
            {"sub-assets sync", package.LoadSubAssetsSync(info)},
            {"sub-assets async", package.LoadSubAssetsAsync(info)},
            {"all assets sync", package.LoadAllAssetsSync(info)},
            {"all assets async", package.LoadAllAssetsAsync(info)},
            {"raw file sync", package.LoadRawFileSync(info)},
            {"raw file async", package.LoadRawFileAsync(info)},
            {"scene sync", package.LoadSceneSync(info)},
            {"scene async", package.LoadSceneAsync(info)},
        };
    }
    // No frame runs between the load calls and these checks, so the failure must already be set
    // when a load call returns, for the async forms too. The ASSERT leaves this helper alone, not
    // the calling test; it is there because the next lines dereference the handle.
    static void ExpectAllFailed(const std::vector<Outcome>& outcomes, const std::string& error, const char* when) {
        for (const auto& o : outcomes) {
            ASSERT_NE(o.handle, nullptr) << when << ", " << o.kind;
            EXPECT_EQ(o.handle->Status(), EOperationStatus::Failed) << when << ", " << o.kind;
            EXPECT_EQ(o.handle->LastError(), error) << when << ", " << o.kind;
            o.handle->Release();
        }
    }
};

// Runs the same checks twice on one package, before and after initialisation, with no manifest
// update in either round. Both states must look alike to a caller, down to the error text.
TEST_F(ResourcePackageLoadingTest, WithoutAnActiveManifestQueriesAnswerEmptyAndLoadsFail) {
    const std::string noManifest = "Can not found active package manifest !";
    auto package = QelAssets::CreatePackage(Name);
    WriteContent();
    for (const char* when : {"never initialised", "initialised, no manifest"}) {
        // The names are const char*, so one is wrapped in std::string to compare characters and
        // not pointers. The first round skips the initialisation.
        if (std::string(when) != "never initialised") RunUntilDone(package->InitializeAsync(Offline()));
        const auto info = package->GetAssetInfo("Assets/Sword.prefab");
        ASSERT_NE(info, nullptr) << when;
        EXPECT_TRUE(info->IsInvalid()) << when;
        EXPECT_EQ(info->Error(), noManifest) << when;
        EXPECT_TRUE(package->GetAssetInfoByGUID("1234")->IsInvalid()) << when;
        EXPECT_TRUE(package->GetAllAssetInfos().empty()) << when;
        EXPECT_TRUE(package->GetAssetInfos("tag").empty()) << when;
        EXPECT_FALSE(package->CheckLocationValid("Assets/Sword.prefab")) << when;
        EXPECT_FALSE(package->IsNeedDownloadFromRemote("Assets/Sword.prefab")) << when;
        EXPECT_NO_THROW(package->TryUnloadUnusedAsset("Assets/Sword.prefab")) << when;
        // The invalid info carries its own error, and each load kind must hand that text on to its
        // handle.
        ExpectAllFailed(LoadEveryKind(*package, info), noManifest, when);
        auto byLocation = package->LoadAssetSync("Assets/Sword.prefab");
        EXPECT_EQ(byLocation->LastError(), noManifest) << when;
        byLocation->Release();
    }
}

TEST_F(ResourcePackageLoadingTest, UnusableRequestsGetFailedHandlesNeverAnotherBundle) {
    auto package = ReadyPackage();
    // Another package object with its own manifest of the same content.
    auto other = std::make_shared<ResourcePackage>(Name);
    // This object has the same name as the first package, so a name comparison cannot tell their
    // infos apart; the manifest an info came from has to decide.
    RunUntilDone(other->InitializeAsync(Offline()));
    WriteContent("other");
    RunUntilDone(other->UpdatePackageManifestAsync("other"));
    const auto foreign = other->GetAssetInfo("Assets/Sword.prefab");
    ASSERT_FALSE(foreign->IsInvalid());

    // This info is taken before the update to v2 as well, so it is both renamed and out of date.
    // The expected text is the one about the package name, which means that the name is checked
    // before the manifest.
    auto renamed = package->GetAssetInfo("Assets/Sword.prefab");
    renamed->SetPackageName("Elsewhere");
    const auto stale = package->GetAssetInfo("Assets/Hero.prefab");
    WriteContent("v2");
    RunUntilDone(package->UpdatePackageManifestAsync("v2"));
    // The old manifest is still reachable through the info, so the refusal below has to come from
    // comparing manifests and not from finding a null pointer.
    ASSERT_NE(stale->Manifest().get(), nullptr);

    struct Case {
        const char* what;
        std::shared_ptr<AssetInfo> info;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"null", nullptr, "AssetInfo is null !"},
        // made from the manifest that was active before the update: its bundle IDs mean nothing now
        {"stale", stale, "The asset info comes from a package manifest that is no longer active : Assets/Hero.prefab"},
        // of another package object
        {"foreign", foreign,
         "The asset info comes from a package manifest that is no longer active : Assets/Sword.prefab"},
        {"renamed", renamed,
         "The asset info belongs to package Elsewhere, not to package DefaultPackage : Assets/Sword.prefab"},
    };
    for (const auto& c : cases) {
        Log().Clear();
        std::vector<Outcome> outcomes;
        EXPECT_NO_THROW(outcomes = LoadEveryKind(*package, c.info)) << c.what;
        ExpectAllFailed(outcomes, c.error, c.what);
        EXPECT_FALSE(package->IsNeedDownloadFromRemote(c.info)) << c.what;
        EXPECT_GT(Log().Count(LogType::Warning) + Log().Count(LogType::Error), 0u) << c.what << ": reported";
    }
    EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty()) << "no bundle was loaded for any of them";
    RunUntilDone(other->DestroyAsync());
}

// Checks which asset type the location overloads put on the info they resolve: Object when the
// caller gives none, the template argument when there is one, and null for raw files and scenes.
TEST_F(ResourcePackageLoadingTest, LocationFormsResolveWithTheRightType) {
    auto package = ReadyPackage();
    const auto* object = engine::TypeOf<engine::Object>();
    const auto* gameObject = engine::TypeOf<engine::GameObject>();
    struct Case {
        const char* what;
        std::function<std::shared_ptr<HandleBase>()> load;
        const engine::Type* type;
    };
    const std::vector<Case> cases = {
        {"asset sync", [&] { return package->LoadAssetSync("Assets/Sword.prefab"); }, object},
        {"asset async", [&] { return package->LoadAssetAsync("Assets/Sword.prefab"); }, object},
        {"typed asset", [&] { return package->LoadAssetSync<engine::GameObject>("Assets/Sword.prefab"); }, gameObject},
        {"sub-assets", [&] { return package->LoadSubAssetsSync("Assets/Sword.prefab"); }, object},
        {"all assets", [&] { return package->LoadAllAssetsAsync("Assets/Sword.prefab"); }, object},
        {"typed all assets", [&] { return package->LoadAllAssetsAsync<engine::GameObject>("Assets/Sword.prefab"); },
         gameObject},
        {"raw file", [&] { return package->LoadRawFileAsync("Assets/Note.txt"); }, nullptr},
        {"scene", [&] { return package->LoadSceneAsync("Scenes/Lobby.level"); }, nullptr},
    };
    for (const auto& c : cases) {
        auto handle = c.load();
        ASSERT_NE(handle->GetAssetInfo(), nullptr) << c.what;
        // Type descriptors are compared by address. The check comes before any frame is run, so
        // the type has to be set by the load call itself.
        EXPECT_EQ(handle->GetAssetInfo()->AssetType(), c.type) << c.what;
        Frames(3);
        handle->Release();
    }
    EXPECT_EQ(package->GetAssetInfo("Assets/Sword.prefab")->AssetType(), nullptr) << "queries resolve with no type";
    EXPECT_EQ(package->GetAssetInfo("Assets/Sword.prefab", gameObject)->AssetType(), gameObject);
}

TEST_F(ResourcePackageLoadingTest, EachKindWritesItsLoadMethodOnTheCallersInfo) {
    auto package = ReadyPackage();
    auto info = package->GetAssetInfo("Assets/Sword.prefab");
    struct Case {
        std::function<std::shared_ptr<HandleBase>()> load;
        ELoadMethod method;
    };
    // The order matters because one info is reused: no two neighbours expect the same method, so a
    // call that did not write the field would leave the previous value and be noticed. LoadAsset
    // comes again after LoadRawFile for that reason.
    const std::vector<Case> cases = {
        {[&] { return package->LoadAssetAsync(info); }, ELoadMethod::LoadAsset},
        {[&] { return package->LoadSubAssetsAsync(info); }, ELoadMethod::LoadSubAssets},
        {[&] { return package->LoadAllAssetsAsync(info); }, ELoadMethod::LoadAllAssets},
        {[&] { return package->LoadSceneAsync(info); }, ELoadMethod::LoadScene},
        {[&] { return package->LoadRawFileAsync(info); }, ELoadMethod::LoadRawFile},
        {[&] { return package->LoadAssetSync(info); }, ELoadMethod::LoadAsset},
    };
    for (const auto& c : cases) {
        auto handle = c.load();
        EXPECT_EQ(info->LoadMethod, c.method) << static_cast<int>(c.method);
        Frames(3);
        handle->Release();
    }
}

// No frame is run in the body of this test, so whatever the handles show was finished inside the
// sync calls.
TEST_F(ResourcePackageLoadingTest, SyncLoadsShareOneProviderAndAreCompleteOnReturn) {
    auto package = ReadyPackage();
    auto first = package->LoadAssetSync("Assets/Hero.prefab");
    auto second = package->LoadAssetSync("Assets/Hero.prefab");
    EXPECT_NE(first, second) << "a new handle each time";
    EXPECT_EQ(first->Provider(), second->Provider()) << "one provider per request";
    EXPECT_EQ(first->Status(), EOperationStatus::Succeeded) << first->LastError();
    EXPECT_EQ(second->Status(), EOperationStatus::Succeeded);
    ASSERT_NE(first->GetAssetObject<engine::GameObject>(), nullptr);

    auto scene = package->LoadSceneSync("Scenes/Lobby.level");
    EXPECT_EQ(scene->Status(), EOperationStatus::Succeeded) << scene->LastError();
    auto raw = package->LoadRawFileSync("Assets/Note.txt");
    EXPECT_TRUE(raw->IsDone());
    first->Release();
    second->Release();
    scene->Release();
    raw->Release();
}

TEST_F(ResourcePackageLoadingTest, SuspendedSceneWaitsForUnSuspendAndPriorityIsPassedOn) {
    auto package = ReadyPackage();
    auto scene = package->LoadSceneAsync("Scenes/Lobby.level", engine::LoadSceneMode::Additive, 0, true, 7);
    EXPECT_EQ(scene->Provider()->Priority(), 7u);
    // Ten frames are run before UnSuspend and ten after it. The equal numbers make the flag, and
    // not a lack of time, the reason the scene was unfinished at first.
    Frames(10);
    EXPECT_FALSE(scene->IsDone()) << "held back until UnSuspend";
    EXPECT_TRUE(scene->UnSuspend());
    Frames(10);
    EXPECT_EQ(scene->Status(), EOperationStatus::Succeeded) << scene->LastError();
    auto asset = package->LoadAssetAsync("Assets/Mid.prefab", 42);
    EXPECT_EQ(asset->Provider()->Priority(), 42u);
    Frames(5);
    scene->Release();
    asset->Release();
}

TEST_F(ResourcePackageLoadingTest, QueriesAgainstTheActiveManifest) {
    auto package = ReadyPackage();
    EXPECT_TRUE(package->CheckLocationValid("Assets/Sword.prefab"));
    EXPECT_FALSE(package->CheckLocationValid("")) << "empty location";
    EXPECT_FALSE(package->CheckLocationValid("Assets/Nothing.prefab")) << "unknown location";
    EXPECT_EQ(package->GetAllAssetInfos().size(), 5u);
    EXPECT_TRUE(package->GetAssetInfos("no-such-tag").empty());
    // An unknown location yields an object in both paths, an invalid info for the query and a
    // failed handle for the load, with the same error text, so the reason can be read from either.
    const auto unknown = package->GetAssetInfo("Assets/Nothing.prefab");
    EXPECT_TRUE(unknown->IsInvalid());
    EXPECT_EQ(unknown->Error(), "The location is invalid : Assets/Nothing.prefab");
    auto failed = package->LoadAssetSync("Assets/Nothing.prefab");
    EXPECT_EQ(failed->Status(), EOperationStatus::Failed);
    EXPECT_EQ(failed->LastError(), "The location is invalid : Assets/Nothing.prefab");
    failed->Release();
}

TEST_F(ResourcePackageLoadingTest, NeedDownloadChecksTheDependenciesTheLoadMethodSelects) {
    _setup->Remote = true;
    _setup->Held = {"top.bundle", "mid.bundle"};  // base.bundle is not here
    auto package = ReadyPackage();
    // Hero (in top) needs base and mid as an asset; top itself depends only on mid.
    EXPECT_TRUE(package->IsNeedDownloadFromRemote("Assets/Hero.prefab")) << "no load method: the asset's dependencies";
    auto info = package->GetAssetInfo("Assets/Hero.prefab");
    // For all assets the bundles that count are top and its dependency mid. Both are in Held, so
    // the answer turns to false, while the same asset without a load method also needs base, which
    // is not held.
    info->LoadMethod = ELoadMethod::LoadAllAssets;
    EXPECT_FALSE(package->IsNeedDownloadFromRemote(info)) << "all assets: the bundle's dependencies";
    EXPECT_TRUE(package->IsNeedDownloadFromRemote("Assets/Sword.prefab")) << "its main bundle is missing";
    EXPECT_FALSE(package->IsNeedDownloadFromRemote("Assets/Nothing.prefab"));
    EXPECT_TRUE(Log().Contains(LogType::Warning, "The location is invalid : Assets/Nothing.prefab"));
}

TEST_F(ResourcePackageLoadingTest, ABundleNoFileSystemClaimsNeverThrows) {
    _setup->OwnsAll = false;  // owns nothing
    auto package = ReadyPackage();
    // Starts as true so that the false expected below can come from nothing but the call.
    bool need = true;
    EXPECT_NO_THROW(need = package->IsNeedDownloadFromRemote("Assets/Sword.prefab"));
    EXPECT_FALSE(need);
    EXPECT_TRUE(Log().Contains(LogType::Error, "Can not found belong file system : base.bundle"));
    std::shared_ptr<AssetHandle> handle;
    EXPECT_NO_THROW(handle = package->LoadAssetSync("Assets/Sword.prefab"));
    // Sword.prefab lies in base.bundle, which no file system claims here. The query reports this
    // through the log and the load through its handle, with the same text.
    EXPECT_EQ(handle->Status(), EOperationStatus::Failed);
    EXPECT_EQ(handle->LastError(), "Can not found belong file system : base.bundle");
    handle->Release();
}

}  // namespace
}  // namespace qel::test
