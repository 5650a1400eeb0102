/*
 * Follows a resource package through its life: initialisation in several play modes, manifest
 * update, package operations and destruction, along with calls made too early, twice or after a
 * failure. The shared _setup steers the test file systems, by error text and number of frames, and
 * records the instances created and the calls they receive, so a test can tell what reached them.
 * Misuse of InitializeAsync throws from the call itself, while trouble during the work ends in a
 * Failed operation. Work proceeds when frames are run, so a status read before that shows what the
 * call did at once.
 */
#include "core/package/ClearCacheFilesOperation.h"
#include "core/package/DestroyOperation.h"
#include "core/package/PreDownloadContentOperation.h"
#include "core/package/RequestPackageVersionOperation.h"
#include "core/package/ResourcePackage.h"
#include "core/resource/AssetHandle.h"
#include "core/resource/UnloadAllAssetsOperation.h"
#include "core/resource/UnloadUnusedAssetsOperation.h"
#include "core/utility/NotImplemented.h"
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

class ResourcePackageTest : public ResourcePackageTestBase {};

// A kind of its own: no play mode goes with it.
struct UnknownParameters : InitializeParameters {};
// Derived from a known kind without adding anything, to check that the kind is recognised through
// inheritance and not by the exact class.
struct DerivedHostParameters : HostPlayModeParameters {};
struct DerivedEditorParameters : EditorSimulateModeParameters {};

// The cases share one package object, so a refused call that left state behind would disturb the
// next case or the valid initialisation at the end.
TEST_F(ResourcePackageTest, MisusedInitializeThrowsInCheckOrderBeforeAnyFileSystemExists) {
    auto package = QelAssets::CreatePackage(Name);
    const auto setup = _setup;
    // Takes the parameters by value as auto, so the result keeps its concrete class. A copy
    // returned as InitializeParameters would be sliced and lose the kind that the package goes by.
    auto withConcurrency = [](auto parameters, int32_t concurrency) {
        parameters.BundleLoadingMaxConcurrency = concurrency;
        return parameters;
    };
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string text;  // "-" for the not-implemented kind
    };
    const std::vector<Case> cases = {
        // editor kinds are refused before the concurrency check
        {"editor", [&] { package->InitializeAsync(withConcurrency(EditorSimulateModeParameters(), 0)); },
         "Editor simulate mode only support native editor."},
        // a class derived from the editor kind counts as that kind
        {"derived editor", [&] { package->InitializeAsync(DerivedEditorParameters()); },
         "Editor simulate mode only support native editor."},
        // the concurrency check comes before the web refusal
        {"web, no concurrency", [&] { package->InitializeAsync(withConcurrency(WebPlayModeParameters(), 0)); },
         "BundleLoadingMaxConcurrency value must be greater than zero."},
        {"web", [&] { package->InitializeAsync(WebPlayModeParameters()); },
         "WebPlayMode only support WebGL plateform !"},
        {"negative concurrency", [&] { package->InitializeAsync(withConcurrency(Offline(), -1)); },
         "BundleLoadingMaxConcurrency value must be greater than zero."},
        {"unknown kind", [&] { package->InitializeAsync(UnknownParameters()); }, "-"},
    };
    for (const auto& c : cases) {
        // Handlers are tried in the order written, so NotImplemented has to come before the
        // general one. ADD_FAILURE does not throw by default; reaching it records that the call
        // was accepted.
        try {
            c.call();
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const NotImplemented&) {
            EXPECT_EQ(c.text, "-") << c.what;
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), c.text) << c.what;
        }
        EXPECT_TRUE(setup->Calls.empty()) << c.what << ": refused before any file system is created";
        EXPECT_EQ(package->InitializeStatus(), EOperationStatus::None) << c.what;
    }
    WriteContent();
    auto init = package->InitializeAsync(Offline());
    RunUntilDone(init);
    EXPECT_EQ(init->Status(), EOperationStatus::Succeeded) << "a refused call leaves the package usable";
}

TEST_F(ResourcePackageTest, InitializesEachAcceptedModeThroughFileSystemsCreatedByName) {
    struct Case {
        const char* what;
        std::function<std::shared_ptr<InitializationOperation>(ResourcePackage&)> init;
        // Number of file systems the mode must create: the host case sets the built-in and the
        // cache parameters and expects two, the derived one sets the cache alone and expects one,
        // and the custom list of three expects three.
        size_t fileSystems;
        const char* description;
    };
    const auto parameters = PackageTestFileSystem::Parameters(_setup);
    const std::vector<Case> cases = {
        {"offline", [&](ResourcePackage& p) { return p.InitializeAsync(Offline()); }, 1, "PlayMode : OfflinePlayMode"},
        {"host",
         [&](ResourcePackage& p) {
             HostPlayModeParameters host;
             host.BuiltinFileSystemParameters = parameters;
             host.CacheFileSystemParameters = parameters;
             return p.InitializeAsync(host);
         },
         2, "PlayMode : HostPlayMode"},
        // a class derived from the host kind initialises in host mode
        {"derived host",
         [&](ResourcePackage& p) {
             DerivedHostParameters host;
             host.CacheFileSystemParameters = parameters;
             return p.InitializeAsync(host);
         },
         1, "PlayMode : HostPlayMode"},
        {"custom",
         [&](ResourcePackage& p) {
             CustomPlayModeParameters custom;
             custom.FileSystemParameterList = {parameters, parameters, parameters};
             return p.InitializeAsync(custom);
         },
         3, "PlayMode : CustomPlayMode"},
    };
    // With two frames of work the initialisation is still running right after the call, which lets
    // the loop see Processing and try a second InitializeAsync in that state.
    _setup->InitFrames = 2;
    for (const auto& c : cases) {
        _setup->Instances.clear();
        auto package = std::make_shared<ResourcePackage>(Name);
        auto init = c.init(*package);
        EXPECT_EQ(init->PackageName(), Name) << c.what << ": scheduled under the package";
        EXPECT_EQ(init->GetOperationDesc(), c.description) << c.what;
        EXPECT_EQ(package->InitializeStatus(), EOperationStatus::Processing) << c.what << ": while it runs";
        EXPECT_THROW(package->InitializeAsync(Offline()), std::logic_error) << c.what << ": running already";
        RunUntilDone(init);
        EXPECT_EQ(package->InitializeStatus(), EOperationStatus::Succeeded) << c.what << ": " << init->Error();
        // Counted after the call refused while running, so a file system created by that call
        // would show up here as well.
        EXPECT_EQ(_setup->Instances.size(), c.fileSystems) << c.what;
        // Both refusals throw std::logic_error, so here the text is checked too: it has to be the
        // one for a package already initialised.
        try {
            package->InitializeAsync(Offline());
            ADD_FAILURE() << c.what << ": a second initialisation is accepted";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "ResourcePackage is initialized yet.") << c.what;
        }
    }
}

TEST_F(ResourcePackageTest, AFailedInitializationIsReplacedAndItsFileSystemsAreDestroyed) {
    _setup->InitError = "disk gone";
    auto package = QelAssets::CreatePackage(Name);
    auto first = package->InitializeAsync(Offline());
    RunUntilDone(first);
    EXPECT_EQ(package->InitializeStatus(), EOperationStatus::Failed);
    EXPECT_TRUE(Log().Contains(LogType::Error, "disk gone")) << "the failure is logged";
    ASSERT_EQ(_setup->Instances.size(), 1u);
    const auto failed = _setup->Instances[0];

    // A refused call must not undo the failed one: its file system would be lost without OnDestroy.
    EXPECT_THROW(package->InitializeAsync(WebPlayModeParameters()), std::invalid_argument);
    EXPECT_EQ(package->InitializeStatus(), EOperationStatus::Failed);
    EXPECT_FALSE(failed->Destroyed);

    _setup->InitError.clear();
    auto second = package->InitializeAsync(Offline());
    // Checked before any frame runs: the old file system is destroyed within the InitializeAsync
    // call, not by the new operation later.
    EXPECT_TRUE(failed->Destroyed) << "re-initialising destroys the failed attempt's file systems";
    RunUntilDone(second);
    EXPECT_EQ(package->InitializeStatus(), EOperationStatus::Succeeded);
}

// Combines a failed initialisation, a refused second call and a destroy. The refusal must leave
// the failed play mode in place, since the destroy needs it to reach the file system.
TEST_F(ResourcePackageTest, AFailedPackageRefusedAgainIsStillDestroyedInFull) {
    _setup->InitError = "disk gone";
    auto package = QelAssets::CreatePackage(Name);
    RunUntilDone(package->InitializeAsync(Offline()));
    auto bad = Offline();
    bad.BundleLoadingMaxConcurrency = 0;
    EXPECT_THROW(package->InitializeAsync(bad), std::invalid_argument);
    auto destroy = package->DestroyAsync();
    RunUntilDone(destroy);
    EXPECT_EQ(destroy->Status(), EOperationStatus::Succeeded);
    ASSERT_EQ(_setup->Instances.size(), 1u);
    EXPECT_TRUE(_setup->Instances[0]->Destroyed) << "the failed play mode's file system gets its OnDestroy";
    EXPECT_EQ(package->InitializeStatus(), EOperationStatus::None);
    EXPECT_TRUE(QelAssets::RemovePackage(package));
}

TEST_F(ResourcePackageTest, AnInitializationThatNeverCompletesDoesNotLeaveTheStatusProcessing) {
    // A thousand frames is far more than a case runs before its end step, so the initialisation is
    // still unfinished when that step comes.
    _setup->InitFrames = 1000;
    struct Case {
        const char* what;
        std::function<void()> end;  // ends the running initialisation without its completion
        const char* error;
    };
    const std::vector<Case> cases = {
        {"aborted by name", [] { OperationSystem::ClearPackageOperation(Name); }, "user abort"},
        {"dropped by the scheduler", [] { OperationSystem::DestroyAll(); },
         "The initialization operation was dropped before it completed ! Please initialize the package again."},
    };
    for (const auto& c : cases) {
        auto package = std::make_shared<ResourcePackage>(Name);
        package->InitializeAsync(Offline());  // not held: only the scheduler keeps it
        Frame();
        ASSERT_EQ(package->InitializeStatus(), EOperationStatus::Processing) << c.what;
        c.end();
        // No frame runs between the end step and this check. The status must turn to Failed even
        // though the operation never completed normally; left at Processing, it would make a later
        // InitializeAsync throw and a destroy be refused.
        EXPECT_EQ(package->InitializeStatus(), EOperationStatus::Failed) << c.what;
        EXPECT_TRUE(Log().Contains(LogType::Error, c.error)) << c.what << ": the end is reported with its error";
        // DestroyAll takes the scheduler down, so it is started again before the next operation.
        // The call is made after the abort case too, where the scheduler was not taken down.
        OperationSystem::Initialize();
        // Accepted again at once. An aborted run is finalised in the next
        // frame: its late completion must not overwrite the new run's status.
        _setup->InitFrames = 2;
        auto again = package->InitializeAsync(Offline());
        Frame();
        // One of the new run's two frames has passed. If the aborted run still reported its end to
        // the package, the status would already read Failed here.
        EXPECT_EQ(package->InitializeStatus(), EOperationStatus::Processing) << c.what;
        RunUntilDone(again);
        EXPECT_EQ(package->InitializeStatus(), EOperationStatus::Succeeded) << c.what;
        auto destroy = package->DestroyAsync();
        RunUntilDone(destroy);
        _setup->InitFrames = 1000;
    }
}

TEST_F(ResourcePackageTest, DestroyOfAnAbortedInitializationIsNotRefusedForever) {
    _setup->InitFrames = 1000;
    auto package = QelAssets::CreatePackage(Name);
    auto init = package->InitializeAsync(Offline());
    // A destroy during initialisation returns an operation that fails, instead of throwing as a
    // second InitializeAsync does.
    auto refused = package->DestroyAsync();
    RunUntilDone(refused);
    EXPECT_EQ(refused->Status(), EOperationStatus::Failed);
    EXPECT_EQ(refused->Error(), "The Package is initializing ! Please try to destroy the package again later.");
    EXPECT_EQ(init->Status(), EOperationStatus::Processing) << "a refused destroy leaves the initialisation alone";

    // Aborting the initialisation moves the package status from Processing to Failed, and from
    // there a destroy is accepted. The file system was created although the initialisation never
    // completed, so it still has to get its OnDestroy.
    OperationSystem::ClearPackageOperation(Name);
    auto destroy = package->DestroyAsync();
    RunUntilDone(destroy);
    EXPECT_EQ(destroy->Status(), EOperationStatus::Succeeded) << destroy->Error();
    ASSERT_EQ(_setup->Instances.size(), 1u);
    EXPECT_TRUE(_setup->Instances[0]->Destroyed);
}

TEST_F(ResourcePackageTest, ManifestInformationIsEmptyUntilAnUpdateAndAfterDestroy) {
    auto package = QelAssets::CreatePackage(Name);
    auto expectEmpty = [&](const char* when) {
        EXPECT_FALSE(package->IsManifestLoaded()) << when;
        EXPECT_EQ(package->GetPackageVersion(), "") << when;
        EXPECT_EQ(package->GetPackageNote(), "") << when;
        EXPECT_EQ(package->GetPackageDetails().AssetTotalCount, 0) << when;
    };
    expectEmpty("new");
    WriteContent();
    RunUntilDone(package->InitializeAsync(Offline()));
    // The content has been written and the package initialised, yet nothing is loaded: it takes an
    // update to make a manifest active.
    expectEmpty("initialised, no update");

    auto update = package->UpdatePackageManifestAsync("v1");
    EXPECT_EQ(update->PackageName(), Name);
    RunUntilDone(update);
    EXPECT_TRUE(package->IsManifestLoaded());
    EXPECT_EQ(package->GetPackageVersion(), "v1");
    const auto details = package->GetPackageDetails();
    EXPECT_EQ(details.PackageName, Name);
    EXPECT_EQ(details.AssetTotalCount, 5);
    EXPECT_EQ(details.BundleTotalCount, 3);

    RunUntilDone(package->DestroyAsync());
    expectEmpty("destroyed");
}

TEST_F(ResourcePackageTest, UpdatingWhileBundlesAreLoadedWarnsAndGoesOn) {
    // Has to match the logged text to the letter, including the two spaces before
    // UnloadAllAssetsAsync.
    const char* warning =
        "Found loaded bundle before update manifest ! Recommended to call the  UnloadAllAssetsAsync method to "
        "release loaded bundle !";
    auto package = ReadyPackage();
    // ReadyPackage has already made an update of its own, with no bundle loaded, so the log up to
    // here serves as the counterexample.
    EXPECT_FALSE(Log().Contains(LogType::Warning, warning)) << "nothing loaded: no warning";
    WriteContent("v2");
    // The handle is kept until the end so that its bundle stays loaded when the update starts. The
    // warning is looked for before any frame runs, which places it in the call itself.
    auto handle = package->LoadAssetSync("Assets/Sword.prefab");
    ASSERT_EQ(handle->Status(), EOperationStatus::Succeeded) << handle->LastError();
    auto update = package->UpdatePackageManifestAsync("v2");
    EXPECT_TRUE(Log().Contains(LogType::Warning, warning));
    RunUntilDone(update);
    EXPECT_EQ(update->Status(), EOperationStatus::Succeeded) << "the warning does not stop the update";
    handle->Release();
}

TEST_F(ResourcePackageTest, OperationsWithoutAPlayModeFailOrFinishInsteadOfCrashing) {
    auto package = QelAssets::CreatePackage(Name);
    // The operations are created before the first one is run, so none of these calls may throw on
    // a package without a play mode. These four need one to do their work and end as Failed; the
    // unload operations below find nothing to do and succeed.
    std::vector<std::pair<const char*, std::shared_ptr<AsyncOperationBase>>> failing = {
        {"update", package->UpdatePackageManifestAsync("v1")},
        {"version", package->RequestPackageVersionAsync()},
        {"pre-download", package->PreDownloadContentAsync("v1")},
        {"clear", package->ClearCacheFilesAsync(EFileClearMode::ClearAllBundleFiles)},
    };
    std::vector<std::pair<const char*, std::shared_ptr<AsyncOperationBase>>> succeeding = {
        {"unload all", package->UnloadAllAssetsAsync()},
        {"unload unused", package->UnloadUnusedAssetsAsync()},
    };
    for (const auto& [what, op] : failing) {
        EXPECT_EQ(op->PackageName(), Name) << what;
        RunUntilDone(op);
        EXPECT_EQ(op->Status(), EOperationStatus::Failed) << what;
        EXPECT_FALSE(op->Error().empty()) << what;
    }
    for (const auto& [what, op] : succeeding) {
        EXPECT_EQ(op->PackageName(), Name) << what;
        RunUntilDone(op);
        EXPECT_EQ(op->Status(), EOperationStatus::Succeeded) << what << ": nothing to unload";
    }
    EXPECT_EQ(package->InitializeStatus(), EOperationStatus::None);
}

TEST_F(ResourcePackageTest, PackageOperationsReachTheMainFileSystem) {
    auto package = ReadyPackage();
    // Drops the calls recorded while the package was made ready, so the list compared at the end
    // holds the three below alone.
    _setup->Calls.clear();
    auto byEnum = package->ClearCacheFilesAsync(EFileClearMode::ClearAllBundleFiles);
    RunUntilDone(byEnum);
    auto byText = package->ClearCacheFilesAsync(std::string("ClearMyOwnFiles"));
    RunUntilDone(byText);
    auto version = package->RequestPackageVersionAsync(false, 5);
    RunUntilDone(version);
    EXPECT_EQ(version->PackageVersion(), "v1") << version->Error();
    EXPECT_EQ(_setup->Calls,
              (std::vector<std::string>{"Clear ClearAllBundleFiles", "Clear ClearMyOwnFiles", "Version"}))
        << "the enumeration goes by its name, a text unchanged";
}

TEST_F(ResourcePackageTest, DestroyUnloadsReleasesAndDestroysUnderTheRightNames) {
    auto package = ReadyPackage();
    auto handle = package->LoadAssetSync("Assets/Hero.prefab");
    ASSERT_EQ(handle->Status(), EOperationStatus::Succeeded) << handle->LastError();
    // Set after ReadyPackage, so the update to v1 is not slowed, only the one to v2. That one is
    // then still under way when the destroy aborts the package's operations.
    _setup->ManifestFrames = 1000;
    WriteContent("v2");
    auto pending = package->UpdatePackageManifestAsync("v2");  // still running when the destroy ends

    auto destroy = package->DestroyAsync();
    EXPECT_EQ(destroy->PackageName(), "") << "under no package name, so its last step leaves it alone";
    EXPECT_EQ(destroy->GetOperationDesc(), "PackageVersion : v1");
    RunUntilDone(destroy);
    EXPECT_EQ(destroy->Status(), EOperationStatus::Succeeded) << destroy->Error();
    ASSERT_EQ(destroy->Children().size(), 1u) << "the unload ran as its child";
    EXPECT_EQ(destroy->Children()[0]->PackageName(), Name) << "the unload runs under the package's name";
    EXPECT_FALSE(handle->IsValid()) << "the destroy releases every handle";
    EXPECT_EQ(pending->Status(), EOperationStatus::Failed) << "operations of the package are aborted";
    EXPECT_EQ(pending->Error(), "user abort");
    ASSERT_EQ(_setup->Instances.size(), 1u);
    EXPECT_TRUE(_setup->Instances[0]->Destroyed);
    EXPECT_EQ(package->InitializeStatus(), EOperationStatus::None);
    EXPECT_FALSE(package->IsManifestLoaded());
    // By now the play mode and manifest are gone, yet the text is unchanged, so the operation
    // cannot be asking the package for its version at this point.
    EXPECT_EQ(destroy->GetOperationDesc(), "PackageVersion : v1") << "read without the dropped play mode";

    // Without a play mode there is no manifest to name and nothing to unload, so the version is
    // blank and no child is started.
    auto never = std::make_shared<ResourcePackage>("Never");
    auto plain = never->DestroyAsync();
    EXPECT_EQ(plain->GetOperationDesc(), "PackageVersion : ");
    RunUntilDone(plain);
    EXPECT_EQ(plain->Status(), EOperationStatus::Succeeded) << "a package never initialised destroys at once";
    EXPECT_TRUE(plain->Children().empty()) << "nothing to unload";
    EXPECT_EQ(never->InitializeStatus(), EOperationStatus::None);
}

TEST_F(ResourcePackageTest, DebugChecksThrowUntilTheirConditionHolds) {
    auto package = QelAssets::CreatePackage(Name);
    // checkManifest chooses whether an active manifest is demanded on top of a completed
    // initialisation. The text is compared exactly, because the same exception type stands for
    // several conditions.
    auto expectThrow = [&](bool checkManifest, const std::string& text, const char* when) {
        try {
            package->DebugCheckInitialize(checkManifest);
            ADD_FAILURE() << when << ": no exception";
        } catch (const std::logic_error& e) {
            EXPECT_EQ(e.what(), text) << when;
        }
    };
    expectThrow(false, "Package initialize not completed !", "new");
    // Keeps the initialisation running while it is checked; with no frame run in between it has to
    // count as not completed.
    _setup->InitFrames = 5;
    WriteContent();
    auto init = package->InitializeAsync(Offline());
    expectThrow(false, "Package initialize not completed !", "running");
    RunUntilDone(init);
    EXPECT_NO_THROW(package->DebugCheckInitialize(false));
    expectThrow(true, "Can not found active package manifest !", "no manifest");
    RunUntilDone(package->UpdatePackageManifestAsync("v1"));
    EXPECT_NO_THROW(package->DebugCheckInitialize());
    // The destroy returns the package to its first state, so the same object can be initialised
    // again, this time into a failure whose error must appear at the end of the message.
    RunUntilDone(package->DestroyAsync());
    _setup->InitError = "disk gone";
    RunUntilDone(package->InitializeAsync(Offline()));
    expectThrow(false, "Package initialize failed ! disk gone", "failed");

    EXPECT_NO_THROW(ResourcePackage::DebugCheckAssetLoadType(nullptr));
    EXPECT_NO_THROW(ResourcePackage::DebugCheckAssetLoadType(engine::TypeOf<engine::GameObject>()));
    // GameObject and no type at all are accepted above. Component is refused although it belongs
    // to the engine, and std::string as a type from outside it; the message names the full type.
    for (const auto* type : {engine::TypeOf<engine::Component>(), engine::TypeOf<std::string>()}) {
        try {
            ResourcePackage::DebugCheckAssetLoadType(type);
            ADD_FAILURE() << type->FullName() << ": accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), "Load asset type is invalid : " + type->FullName() + " !");
        }
    }
}

// Local activation needs a built-in or cache file system; packages of only
// test file systems (and one never initialised) refuse it by name and flag,
// before any file system is asked for a manifest.
TEST_F(ResourcePackageTest, LocalActivationWithoutALocalFileSystemThrowsWithPackageAndFlag) {
    auto offline = ReadyPackage();
    auto custom = QelAssets::CreatePackage("CustomPackage");
    CustomPlayModeParameters two;
    // Two file systems in the list, neither of them local, so a search through the whole list
    // still finds nothing to activate from.
    two.FileSystemParameterList = {PackageTestFileSystem::Parameters(_setup),
                                   PackageTestFileSystem::Parameters(_setup)};
    auto init = custom->InitializeAsync(two);
    RunUntilDone(init);
    ASSERT_EQ(init->Status(), EOperationStatus::Succeeded) << init->Error();
    auto fresh = QelAssets::CreatePackage("FreshPackage");
    _setup->Calls.clear();

    struct Case {
        std::shared_ptr<ResourcePackage> package;
        bool builtin;
        std::string text;
    };
    const std::vector<Case> cases = {
        {offline, false, "Local manifest file system missing: DefaultPackage, builtin=False"},  // flag as False
        {offline, true, "Local manifest file system missing: DefaultPackage, builtin=True"},    // flag as True
        {custom, false, "Local manifest file system missing: CustomPackage, builtin=False"},    // the own name
        {fresh, false, "Local manifest file system missing: FreshPackage, builtin=False"},      // no play mode
    };
    for (const auto& c : cases) {
        try {
            // Throws straight from the call, while UpdatePackageManifestAsync on a package without
            // a play mode returns an operation that fails.
            c.package->UpdateLocalPackageManifestAsync("v1", c.builtin);
            ADD_FAILURE() << c.text << ": no exception";
        } catch (const std::logic_error& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
    EXPECT_TRUE(_setup->Calls.empty()) << "no file system was asked for anything";
    EXPECT_EQ(offline->GetPackageVersion(), "v1") << "the active manifest stays";
}

}  // namespace
}  // namespace qel::test
