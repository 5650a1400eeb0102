/*
 * Exercises the static entry point that owns the package registry and the default package.
 * Registry calls throw when it is not initialised or the argument is unusable, while the loading
 * shortcuts need only a default package and forward to it. A package that was initialised can be
 * removed only after its own destroy has run. QelAssets::Destroy instead aborts the packages'
 * operations and drops registry and default together, so several tests check what remains usable
 * afterwards.
 */
#include "core/entry/QelAssets.h"
#include "core/operations/OperationSystem.h"
#include "core/resource/AssetHandle.h"
#include "core/resource/ProviderOperation.h"
#include "core/resource/SceneHandle.h"
#include "core/web/WebRequestUtility.h"
#include "tests/core/package/ResourcePackageTestBase.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qel::test {
namespace {

using engine::LogType;

class QelAssetsPackagesTest : public ResourcePackageTestBase {
protected:
    // Runs `call`, expecting exactly this exception type and text.
    template <typename TException>
    static void ExpectThrows(const std::function<void()>& call, const std::string& text, const char* what) {
        // Handlers are tried in order, so the one for TException has to stand before the one for
        // std::exception, which would otherwise catch it first.
        try {
            call();
            ADD_FAILURE() << what << ": no exception";
        } catch (const TException& e) {
            // text is a std::string, so the comparison is by content and covers the whole message.
            EXPECT_EQ(e.what(), text) << what;
        } catch (const std::exception& e) {
            // Reports the wrong type together with its text instead of letting it escape, which
            // would end the test and skip the remaining rows of a table.
            ADD_FAILURE() << what << ": another kind of exception: " << e.what();
        }
    }
};

// A package operation whose abort can be seen.
class AbortRecordingOperation : public AsyncOperationBase {
public:
    // A counter and not a flag, so that an operation aborted twice would fail the checks for
    // exactly 1.
    int Aborts = 0;

protected:
    // Start and update do nothing and never set a result, so the operation stays unfinished until
    // it is aborted or dropped.
    void InternalStart() override {}
    void InternalUpdate() override {}
    void InternalAbort() override { ++Aborts; }
};

TEST_F(QelAssetsPackagesTest, RegistryCallsCheckInitialisationThenTheArgument) {
    // The lambdas discard each result, which gives calls with different return types one signature
    // and lets the same table serve before and after Destroy.
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> byName = {
        {"CreatePackage", [](const std::string& n) { QelAssets::CreatePackage(n); }},
        {"GetPackage", [](const std::string& n) { QelAssets::GetPackage(n); }},
        {"TryGetPackage", [](const std::string& n) { QelAssets::TryGetPackage(n); }},
        {"ContainsPackage", [](const std::string& n) { QelAssets::ContainsPackage(n); }},
        {"RemovePackage", [](const std::string& n) { QelAssets::RemovePackage(n); }},
    };
    for (const auto& [what, call] : byName)
        ExpectThrows<std::invalid_argument>([&] { call(""); }, "Package name is null or empty !", what);
    // The explicit type selects the overload that takes a package; a bare nullptr could convert to
    // the name overload just as well.
    ExpectThrows<std::invalid_argument>([] { QelAssets::RemovePackage(std::shared_ptr<ResourcePackage>()); },
                                        "Package instance is null !", "RemovePackage(null)");

    // Created while the registry still exists, so that the package overload has a non-null
    // argument after Destroy. With "Kept" and kept both usable, the missing initialisation is the
    // only thing left to refuse.
    auto kept = QelAssets::CreatePackage("Kept");
    QelAssets::Destroy();
    for (const auto& [what, call] : byName)
        ExpectThrows<std::logic_error>([&] { call("Kept"); }, "QelAssets not initialize !", what);
    ExpectThrows<std::logic_error>([&] { QelAssets::RemovePackage(kept); }, "QelAssets not initialize !",
                                   "RemovePackage(package)");
    EXPECT_TRUE(QelAssets::GetAllPackages().empty()) << "no check, and the registry went with Destroy";
}

TEST_F(QelAssetsPackagesTest, CreateFindAndListInCreationOrder) {
    auto a = QelAssets::CreatePackage("A");
    auto b = QelAssets::CreatePackage("B");
    ExpectThrows<std::invalid_argument>([] { QelAssets::CreatePackage("A"); }, "Package A already existed !",
                                        "second A");
    auto all = QelAssets::GetAllPackages();
    ASSERT_EQ(all.size(), 2u);
    // Compares pointers: the list holds the same instances that CreatePackage returned.
    EXPECT_EQ(all[0], a);
    EXPECT_EQ(all[1], b);
    all.clear();
    EXPECT_EQ(QelAssets::GetAllPackages().size(), 2u) << "the list is a copy";
    EXPECT_EQ(a->InitializeStatus(), EOperationStatus::None) << "created, not initialised";

    EXPECT_EQ(QelAssets::GetPackage("B"), b);
    EXPECT_TRUE(QelAssets::ContainsPackage("A"));
    EXPECT_FALSE(QelAssets::ContainsPackage("a")) << "names compare case-sensitively";
    // Starts from an empty log so that the count of zero below speaks only for TryGetPackage and
    // RemovePackage. GetPackage also returns null for a missing name, but logs an error.
    Log().Clear();
    EXPECT_EQ(QelAssets::TryGetPackage("C"), nullptr);
    EXPECT_FALSE(QelAssets::RemovePackage("C"));
    EXPECT_EQ(Log().Count(LogType::Error), 0u) << "try-get and remove of a missing name are silent";
    EXPECT_EQ(QelAssets::GetPackage("C"), nullptr);
    EXPECT_TRUE(Log().Contains(LogType::Error, "Can not found resource package : C"));
}

TEST_F(QelAssetsPackagesTest, RemoveOnlyWhatIsDestroyedAndForgetItAsDefault) {
    auto fresh = QelAssets::CreatePackage("Fresh");
    EXPECT_TRUE(QelAssets::RemovePackage("Fresh")) << "never initialised: removable at once";
    EXPECT_FALSE(QelAssets::ContainsPackage("Fresh"));
    // The two overloads differ for a package that is not registered: by instance the answer is
    // true, by name it is false, as with "C" in the test above.
    EXPECT_TRUE(QelAssets::RemovePackage(fresh)) << "not registered any more: nothing to remove, still true";

    auto package = ReadyPackage();
    QelAssets::SetDefaultPackage(package);
    // Refusal is a false result plus a logged error, not an exception, and the package stays
    // registered.
    EXPECT_FALSE(QelAssets::RemovePackage(package));
    EXPECT_TRUE(Log().Contains(
        LogType::Error,
        "The resource package DefaultPackage has not been destroyed, please call the method DestroyAsync to destroy!"));
    EXPECT_TRUE(QelAssets::ContainsPackage(Name));

    // The destroy has to run to its end first; only then does the same removal succeed.
    RunUntilDone(package->DestroyAsync());
    EXPECT_TRUE(QelAssets::RemovePackage(Name));
    // Removal also cleared the default, although the test still holds the package. The message is
    // the same one given when no default was ever set.
    ExpectThrows<std::logic_error>([] { QelAssets::GetAssetInfo("Assets/Sword.prefab"); },
                                   "Default package is null. Please use SetDefaultPackage !",
                                   "a removed default package is not reachable");
}

TEST_F(QelAssetsPackagesTest, DestroyAbortsEveryPackageOperationBeforeDroppingThem) {
    QelAssets::CreatePackage("A");
    QelAssets::CreatePackage("B");
    auto ofA = std::make_shared<AbortRecordingOperation>();
    auto ofB = std::make_shared<AbortRecordingOperation>();
    auto game = std::make_shared<AbortRecordingOperation>();
    OperationSystem::StartOperation("A", ofA);
    OperationSystem::StartOperation("B", ofB);
    // An empty package name marks an operation that belongs to no package.
    OperationSystem::StartOperation("", game);
    Frame();

    QelAssets::ClearAllPackageOperation();
    EXPECT_EQ(ofA->Aborts, 1) << "a package's operation is aborted, so it can stop its transfers";
    EXPECT_EQ(ofB->Aborts, 1);
    EXPECT_EQ(game->Aborts, 0) << "game operations are only dropped";
    EXPECT_TRUE(OperationSystem::Operations().empty());

    // The scheduler was emptied by the clear above and is initialised again before it is given
    // another operation.
    OperationSystem::Initialize();
    auto late = std::make_shared<AbortRecordingOperation>();
    // No frame runs between this start and Destroy, so an operation that was only just started has
    // to be aborted too.
    OperationSystem::StartOperation("A", late);
    // Set only so that Destroy has a default to forget; the last check expects the message for a
    // missing one.
    QelAssets::SetDefaultPackage(QelAssets::GetPackage("A"));
    QelAssets::Destroy();
    EXPECT_EQ(late->Aborts, 1) << "Destroy runs the same abort loop";
    EXPECT_TRUE(QelAssets::GetAllPackages().empty());
    ExpectThrows<std::logic_error>([] { QelAssets::LoadAssetSync("Assets/Sword.prefab"); },
                                   "Default package is null. Please use SetDefaultPackage !", "after Destroy");
}

TEST_F(QelAssetsPackagesTest, DestroyWhileAPackageLoadsDropsTheLoadWithoutItsCallbacks) {
    auto package = ReadyPackage();
    auto loading = package->LoadAssetAsync("Assets/Hero.prefab");
    // Fetched before Destroy so that status and error can still be read once the package is gone.
    const auto provider = loading->Provider();
    int callbacks = 0;
    provider->Completed().Add([&](AsyncOperationBase&) { ++callbacks; });
    Frame();
    // Guards the premise: a load already finished after one frame would leave nothing for Destroy
    // to interrupt.
    ASSERT_FALSE(provider->IsDone());
    QelAssets::Destroy();
    const auto fileSystem = _setup->Instances.at(0);
    package.reset();  // the registry's reference went with Destroy: the package goes now
    EXPECT_TRUE(fileSystem->Destroyed) << "a package dropped without its destroy still ends its file systems";
    EXPECT_EQ(provider->Status(), EOperationStatus::Failed) << "the load is aborted";
    EXPECT_EQ(provider->Error(), "user abort");
    // Gives a late completion several frames in which to show itself before the callbacks are
    // counted.
    Frames(3);
    EXPECT_EQ(callbacks, 0) << "dropped, never finalised";
    EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty());
    // Releasing a handle has to work even after its provider was aborted and its package dropped.
    loading->Release();
}

TEST_F(QelAssetsPackagesTest, ShortcutsRefuseWithoutADefaultAndForwardToIt) {
    const std::vector<std::pair<const char*, std::function<void()>>> shortcuts = {
        {"IsNeedDownloadFromRemote", [] { QelAssets::IsNeedDownloadFromRemote("x"); }},
        {"GetAssetInfos", [] { QelAssets::GetAssetInfos("tag"); }},
        {"CheckLocationValid", [] { QelAssets::CheckLocationValid("x"); }},
        {"LoadRawFileAsync", [] { QelAssets::LoadRawFileAsync("x"); }},
        {"LoadSceneAsync", [] { QelAssets::LoadSceneAsync("x"); }},
        {"typed LoadAssetAsync", [] { QelAssets::LoadAssetAsync<engine::GameObject>("x"); }},
        {"LoadAllAssetsSync", [] { QelAssets::LoadAllAssetsSync("x"); }},
        {"CreateResourceDownloader", [] { QelAssets::CreateResourceDownloader(10, 3); }},
        {"CreateResourceImporter", [] { QelAssets::CreateResourceImporter({}, 10, 3); }},
    };
    for (const auto& [what, call] : shortcuts)
        ExpectThrows<std::logic_error>(call, "Default package is null. Please use SetDefaultPackage !", what);

    auto package = ReadyPackage();
    QelAssets::SetDefaultPackage(package);
    EXPECT_TRUE(QelAssets::CheckLocationValid("Assets/Sword.prefab"));
    EXPECT_EQ(QelAssets::GetAssetInfo("Assets/Sword.prefab")->AssetPath(), "Assets/Sword.prefab");
    auto asset = QelAssets::LoadAssetSync<engine::GameObject>("Assets/Sword.prefab");
    EXPECT_EQ(asset->Status(), EOperationStatus::Succeeded) << asset->LastError();
    // The type given as template argument has to arrive in the asset info, not just the location.
    EXPECT_EQ(asset->GetAssetInfo()->AssetType(), engine::TypeOf<engine::GameObject>());
    auto scene = QelAssets::LoadSceneAsync("Scenes/Lobby.level");
    // Read before the load is run, so this is the priority the provider was created with.
    EXPECT_EQ(scene->Provider()->Priority(), 100u) << "the shortcut's scene priority defaults to 100";
    RunUntilDone(scene->Provider());
    asset->Release();
    scene->Release();
}

TEST_F(QelAssetsPackagesTest, TheInstalledWebRequestCreatorMakesEveryRequest) {
    std::vector<std::string> urls;
    // Returning null keeps the test off the network, and CreateGetWebRequest has to hand that null
    // back unchanged. The creator holds urls by reference, so it must not be called after this
    // test has returned.
    QelAssets::SetDownloadSystemNativeWebRequest([&urls](const std::string& url) {
        urls.push_back(url);
        return std::shared_ptr<engine::WebRequest>();
    });
    EXPECT_EQ(WebRequestUtility::CreateGetWebRequest("http://127.0.0.1:1/a"), nullptr);
    // Equality with a one-element list shows that the creator ran exactly once and received the
    // address unaltered.
    EXPECT_EQ(urls, std::vector<std::string>{"http://127.0.0.1:1/a"});
}

}  // namespace
}  // namespace qel::test
