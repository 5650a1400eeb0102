/*
 * Checks the operations a package offers, from initialisation through version request, manifest
 * update and pre-download to cache clearing, against scripted file systems. A PackageTestSetup
 * fixes what its file system answers and collects the calls made to it in Calls, so a test can
 * tell who was asked, and in what order. Where the timing of a step matters, a test starts the
 * operation and calls OperationSystem::Update itself; elsewhere Run is used and the outcome
 * checked. _impl keeps its file systems and active manifest from one operation to the next, so the
 * order of calls within a test matters.
 */
#include "core/package/ClearCacheFilesOperation.h"
#include "core/package/InitializationOperation.h"
#include "core/package/PreDownloadContentOperation.h"
#include "core/package/RequestPackageVersionOperation.h"
#include "core/package/UpdatePackageManifestOperation.h"
#include "tests/core/package/PlayModeTestBase.h"

#include <gtest/gtest.h>

namespace qel::test {
namespace {

using V = std::vector<std::string>;

class PackageOperationsTest : public PlayModeTestBase {
protected:
    // Starts the initialisation but runs no update, so the test can step it and look at the state
    // in between. The file systems take the order of the setups, and the last one is the main file
    // system.
    std::shared_ptr<InitializationOperation> StartInit(const std::vector<std::shared_ptr<PackageTestSetup>>& setups) {
        std::vector<std::optional<FileSystemParameters>> list;
        for (const auto& setup : setups) list.emplace_back(PackageTestFileSystem::Parameters(setup));
        auto op = _impl->InitializeAsync(list);
        OperationSystem::StartOperation("DefaultPackage", op);
        return op;
    }
};

// --- Initialisation ---

TEST_F(PackageOperationsTest, InitialisationStartsOneFileSystemPerUpdate) {
    auto a = NewSetup();
    auto b = NewSetup();
    const auto op = StartInit({a, b});
    EXPECT_EQ(op->GetOperationDesc(), "PlayMode : CustomPlayMode");
    OperationSystem::Update();
    EXPECT_EQ(a->Calls, (V{"Create", "Init"}));
    EXPECT_TRUE(b->Calls.empty()) << "the next file system waits for the next update";
    EXPECT_FALSE(op->IsDone());
    // It reads 1.0 after the first of two file systems, so the value must not be taken as a sign
    // that the whole operation is done.
    EXPECT_EQ(op->Progress(), 1.0f) << "progress is the finished child's";
    OperationSystem::Update();
    EXPECT_EQ(b->Calls, (V{"Create", "Init"}));
    EXPECT_FALSE(op->IsDone());
    // Two file systems use up two updates; the third finds none left to create and sets the
    // result.
    OperationSystem::Update();
    EXPECT_EQ(op->Status(), EOperationStatus::Succeeded);
    EXPECT_EQ(_impl->FileSystems().size(), 2u);
}

TEST_F(PackageOperationsTest, InitialisationAppendsBeforeStartAndKeepsFileSystemsAfterFailure) {
    auto a = NewSetup();
    auto b = NewSetup();
    // Keeps the start-up of b open beyond the update that creates it, so its place in the list can
    // be checked before the error comes.
    b->InitFrames = 2;
    b->InitError = "Cache root is not writable";
    const auto op = StartInit({a, b});
    OperationSystem::Update();
    OperationSystem::Update();
    ASSERT_EQ(_impl->FileSystems().size(), 2u) << "appended while its start-up still runs";
    // The loop has an upper bound, so an operation that never ends fails the checks below and does
    // not hang the test run.
    for (int i = 0; i < 5 && !op->IsDone(); ++i) OperationSystem::Update();
    EXPECT_EQ(op->Status(), EOperationStatus::Failed);
    EXPECT_EQ(op->Error(), "Cache root is not writable") << "the child's error, unchanged";
    EXPECT_EQ(_impl->FileSystems().size(), 2u) << "created ones stay after a failure";
    EXPECT_FALSE(a->Instances[0]->Destroyed);
}

TEST_F(PackageOperationsTest, InitialisationReplacesTheOldFileSystems) {
    auto old = NewSetup();
    Initialize({old});
    auto fresh = NewSetup();
    Initialize({fresh});
    EXPECT_TRUE(old->Instances[0]->Destroyed);
    // Had the new file system been added behind the old one, index 0 would still hold the old
    // instance.
    EXPECT_EQ(_impl->FileSystems()[0], fresh->Instances[0]);
}

TEST_F(PackageOperationsTest, InitialisationRejectsBadParameterLists) {
    const auto setup = NewSetup();
    // Three lists: one with no entries, one with a good entry before an empty one, and one naming
    // a class that is not registered.
    struct Case {
        std::vector<std::optional<FileSystemParameters>> list;
        const char* error;
    } cases[] = {
        {{}, "The file system parameters is empty !"},
        {{PackageTestFileSystem::Parameters(setup), std::nullopt}, "An empty object exists in the list!"},
        {{FileSystemParameters("qel::test::NoSuchFileSystem", "")}, "Failed to create file system instance !"},
    };
    for (auto& c : cases) {
        // All cases run on the same package object, so a rejected list must not keep it from
        // taking the next one.
        const auto op = Run(_impl->InitializeAsync(c.list));
        EXPECT_EQ(op->Status(), EOperationStatus::Failed) << c.error;
        EXPECT_EQ(op->Error(), c.error);
    }
    // The good entry stands first in its list. Creating file systems while still checking the list
    // would leave an instance here.
    EXPECT_TRUE(setup->Instances.empty()) << "a null entry is found before anything is created";
}

// --- Version request ---

TEST_F(PackageOperationsTest, VersionRequestAsksTheMainFileSystem) {
    auto a = NewSetup();
    auto b = NewSetup();
    // Different texts, so the result shows which of the two file systems answered.
    a->Version = "from-first";
    b->Version = "from-main";
    Initialize({a, b});
    auto op = Run(_impl->RequestPackageVersionAsync(true, 60));
    EXPECT_EQ(op->Status(), EOperationStatus::Succeeded);
    EXPECT_EQ(op->PackageVersion(), "from-main");
    // The two calls are Create and Init from the initialisation; a version request would add a
    // third.
    EXPECT_TRUE(a->Calls.size() == 2) << "only the main file system is asked";

    // Set after the initialisation, which works because the test file system looks at its setup
    // when it is asked.
    b->VersionError = "Failed to request package version : 404";
    op = Run(_impl->RequestPackageVersionAsync(false, 60));
    EXPECT_EQ(op->Status(), EOperationStatus::Failed);
    EXPECT_EQ(op->Error(), "Failed to request package version : 404");
}

TEST_F(PackageOperationsTest, OperationsNeedingTheMainFileSystemFailWithoutOne) {
    // Never initialised: no file system at all.
    const auto version = Run(_impl->RequestPackageVersionAsync(false, 60));
    const auto update = Run(_impl->UpdatePackageManifestAsync("v1", 60));
    const auto preDownload = Run(_impl->PreDownloadContentAsync("v1", 60));
    EXPECT_EQ(version->Error(), "The package has no file system to request the version from !");
    EXPECT_EQ(update->Error(), "The package has no file system to load the manifest from !");
    EXPECT_EQ(preDownload->Error(), "The package has no file system to load the manifest from !");
    // The results have three different types, so they are brought to their common base for one
    // loop. The raw pointers stay valid because the shared pointers above still own the
    // operations.
    for (const AsyncOperationBase* op :
         {static_cast<AsyncOperationBase*>(version.get()), static_cast<AsyncOperationBase*>(update.get()),
          static_cast<AsyncOperationBase*>(preDownload.get())})
        EXPECT_EQ(op->Status(), EOperationStatus::Failed);
}

TEST_F(PackageOperationsTest, AFileSystemGivingNoOperationFailsInsteadOfCrashing) {
    // This one answers version requests and manifest loads with nothing.
    FileSystemParameters::RegisterFileSystemClass("qel::test::SilentFileSystem",
                                                  [] { return std::make_shared<BundleTestFileSystem>("/none"); });
    const auto init = Run(_impl->InitializeAsync(FileSystemParameters("qel::test::SilentFileSystem", "")));
    // The registration is global and is needed just while the instance is created. It is removed
    // before the ASSERT, which may leave the test early, so that the name does not stay behind for
    // other tests.
    FileSystemParameters::UnregisterFileSystemClass("qel::test::SilentFileSystem");
    ASSERT_EQ(init->Status(), EOperationStatus::Succeeded) << init->Error();
    EXPECT_EQ(Run(_impl->RequestPackageVersionAsync(false, 60))->Error(),
              "The file system gave no version request operation !");
    EXPECT_EQ(Run(_impl->UpdatePackageManifestAsync("v1", 60))->Error(),
              "The file system gave no manifest load operation !");
    EXPECT_EQ(Run(_impl->PreDownloadContentAsync("v1", 60))->Error(),
              "The file system gave no manifest load operation !");
}

// --- Manifest update ---

TEST_F(PackageOperationsTest, ManifestUpdateActivatesOnSuccessOnly) {
    auto setup = NewSetup();
    const auto v1 = PlayModeTestManifest("v1");
    setup->Manifests["v1"] = v1;
    Initialize({setup});
    auto op = Run(_impl->UpdatePackageManifestAsync("v1", 60));
    EXPECT_EQ(op->GetOperationDesc(), "PackageVersion : v1");
    ASSERT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
    // Compares pointers: the manifest that was loaded has to become the active one, not an equal
    // copy.
    EXPECT_EQ(_impl->ActiveManifest(), v1);

    // The setup holds v1 alone, so this load fails and there is nothing to put in place of v1.
    op = Run(_impl->UpdatePackageManifestAsync("v9", 60));
    EXPECT_EQ(op->Status(), EOperationStatus::Failed);
    EXPECT_EQ(op->Error(), "Not found manifest : v9") << "the child's error, unchanged";
    EXPECT_EQ(_impl->ActiveManifest(), v1) << "a failed update keeps the previous manifest";

    op = Run(_impl->UpdatePackageManifestAsync("", 60));
    EXPECT_EQ(op->Error(), "Package version is null or empty.");
}

TEST_F(PackageOperationsTest, ManifestUpdateOfTheActiveVersionLoadsNothing) {
    auto setup = NewSetup();
    const auto v1 = PlayModeTestManifest("v1");
    const auto upper = PlayModeTestManifest("V1");
    // Both spellings can be loaded. A comparison that ignored case would skip the second load and
    // leave v1 active, which the last check would show.
    setup->Manifests = {{"v1", v1}, {"V1", upper}};
    Initialize({setup});
    _impl->SetActiveManifest(v1);
    // Removes the start-up calls, so the list shows just what happens from here on.
    setup->Calls.clear();

    // Creating the load already writes a line to Calls, but it does not run until someone starts
    // it.
    auto local = _impl->GetMainFileSystem()->LoadPackageManifestAsync("v1", 60);
    auto op = std::make_shared<UpdatePackageManifestOperation>(_impl, "v1", 60, local);
    OperationSystem::StartOperation("DefaultPackage", op);
    // A single update has to do: the version already matches, so there is no load to wait for.
    OperationSystem::Update();
    EXPECT_EQ(op->Status(), EOperationStatus::Succeeded) << "done in its first update";
    EXPECT_EQ(local->Status(), EOperationStatus::None) << "the local load is never started";
    EXPECT_EQ(setup->Calls, (V{"Manifest v1"})) << "only the local load's creation above";

    op = Run(_impl->UpdatePackageManifestAsync("V1", 60));
    EXPECT_EQ(op->Status(), EOperationStatus::Succeeded);
    EXPECT_EQ(_impl->ActiveManifest(), upper) << "the comparison is case-sensitive";
}

TEST_F(PackageOperationsTest, ManifestUpdateRunsTheGivenLocalLoad) {
    auto local = NewSetup();
    auto main = NewSetup();
    const auto v2 = PlayModeTestManifest("v2");
    local->Manifests["v2"] = v2;
    Initialize({local, main});
    // Taken from the first file system, which is not the main one. The main setup has no v2, so an
    // operation that asked it would also fail.
    auto load = _impl->FileSystems()[0]->LoadPackageManifestAsync("v2", 60);
    const auto op = Run(std::make_shared<UpdatePackageManifestOperation>(_impl, "v2", 60, load));
    ASSERT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
    EXPECT_EQ(_impl->ActiveManifest(), v2);
    EXPECT_EQ(main->Calls, (V{"Create", "Init"})) << "the main file system loads nothing";
}

// --- Pre-download ---

TEST_F(PackageOperationsTest, PreDownloadOfTheActiveVersionListsTheActiveManifest) {
    auto setup = NewSetup();
    setup->Remote = true;
    Initialize({setup});
    const auto v1 = PlayModeTestManifest("v1");
    _impl->SetActiveManifest(v1);
    setup->Calls.clear();
    const auto op = Run(_impl->PreDownloadContentAsync("v1", 60));
    ASSERT_EQ(op->Status(), EOperationStatus::Succeeded);
    EXPECT_TRUE(setup->Calls.empty()) << "nothing loaded";
    const auto list = op->GetDownloadListByTags({"weapon"});
    // hero.bundle is missing here but is part of the full list in the next test, so the tags do
    // select.
    EXPECT_EQ(Names(list), (V{"base.bundle", "sword.bundle", "misc.bundle"}));
    // Each entry carries its manifest, and here that is the active object itself.
    EXPECT_EQ(list[0].Manifest(), v1);
}

TEST_F(PackageOperationsTest, PreDownloadLoadsAnotherVersionWithoutActivatingIt) {
    auto setup = NewSetup();
    setup->Remote = true;
    setup->Held = {"base.bundle"};
    const auto v1 = PlayModeTestManifest("v1");
    const auto v2 = PlayModeTestManifest("v2");
    setup->Manifests["v2"] = v2;
    // Makes the load last beyond the first update, so the operation can be queried while it is
    // still running.
    setup->ManifestFrames = 2;
    Initialize({setup});
    _impl->SetActiveManifest(v1);

    const auto op = _impl->PreDownloadContentAsync("v2", 60);
    OperationSystem::StartOperation("DefaultPackage", op);
    OperationSystem::Update();
    ASSERT_FALSE(op->IsDone());
    // Although v1 is active all the while, the list must be empty and not fall back to the bundles
    // of v1.
    EXPECT_TRUE(op->GetDownloadListByAll({}).empty()) << "nothing to list before it has succeeded";
    for (int i = 0; i < 5 && !op->IsDone(); ++i) OperationSystem::Update();
    ASSERT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
    EXPECT_EQ(_impl->ActiveManifest(), v1) << "pre-download never changes the active manifest";

    const auto all = op->GetDownloadListByAll({"level"});
    EXPECT_EQ(Names(all), (V{"hero.bundle", "sword.bundle", "misc.bundle"})) << "held base.bundle is left out";
    // The entries point to v2 while v1 stays active, so downloading them fetches the coming
    // version's files.
    EXPECT_EQ(all[0].Manifest(), v2);
    // The location without an asset adds nothing and does not spoil the result for the other one.
    EXPECT_EQ(Names(op->GetDownloadListByLocations({"Assets/Sword.prefab", "Assets/None.prefab"}, false)),
              (V{"sword.bundle"}));
}

TEST_F(PackageOperationsTest, PreDownloadFailuresCarryTheirText) {
    auto setup = NewSetup();
    // No manifest is put in the setup, so a load of any version ends in the not-found error.
    Initialize({setup});
    auto op = Run(_impl->PreDownloadContentAsync("v3", 60));
    EXPECT_EQ(op->Status(), EOperationStatus::Failed);
    EXPECT_EQ(op->Error(), "Not found manifest : v3");
    op = Run(_impl->PreDownloadContentAsync("", 60));
    EXPECT_EQ(op->Error(), "Package version is null or empty.");
    // The listing calls may be used on a failed operation too; they give an empty list although
    // there is no manifest.
    EXPECT_TRUE(op->GetDownloadListByTags({}).empty());
}

TEST_F(PackageOperationsTest, AManifestLoadThatGivesNoManifestFailsTheOperation) {
    auto setup = NewSetup();
    setup->Manifests["v5"] = nullptr;  // the load succeeds with nothing
    Initialize({setup});
    const auto v1 = PlayModeTestManifest("v1");
    // With a real manifest active, the last check can tell whether the empty result has replaced
    // it.
    _impl->SetActiveManifest(v1);
    const auto update = Run(_impl->UpdatePackageManifestAsync("v5", 60));
    const auto preDownload = Run(_impl->PreDownloadContentAsync("v5", 60));
    EXPECT_EQ(update->Error(), "The manifest load succeeded without a manifest !");
    EXPECT_EQ(preDownload->Error(), "The manifest load succeeded without a manifest !");
    EXPECT_EQ(preDownload->Status(), EOperationStatus::Failed);
    EXPECT_EQ(_impl->ActiveManifest(), v1);
}

// --- Clearing ---

TEST_F(PackageOperationsTest, ClearingAsksEachFileSystemInOrderAndStopsAtAFailure) {
    auto a = NewSetup();
    auto b = NewSetup();
    Initialize({a, b});
    ClearCacheFilesOptions options;
    options.ClearMode = "ClearAllBundleFiles";
    auto op = _impl->ClearCacheFilesAsync(options);
    EXPECT_EQ(op->GetOperationDesc(), "ClearMode : ClearAllBundleFiles");
    OperationSystem::StartOperation("DefaultPackage", op);
    OperationSystem::Update();
    EXPECT_EQ(a->Calls.back(), "Clear ClearAllBundleFiles");
    // The last call is still the one from the initialisation, so b has not been asked in the
    // update that cleared a.
    EXPECT_EQ(b->Calls.back(), "Init") << "one file system per update";
    for (int i = 0; i < 5 && !op->IsDone(); ++i) OperationSystem::Update();
    EXPECT_EQ(op->Status(), EOperationStatus::Succeeded);
    EXPECT_EQ(b->Calls.back(), "Clear ClearAllBundleFiles");

    // The same package is used again, now with its first file system failing.
    a->ClearError = "Failed to delete : sandbox";
    // Holds the clear call of the first round, which would otherwise look as if b had been asked
    // again.
    b->Calls.clear();
    op = Run(_impl->ClearCacheFilesAsync(options));
    EXPECT_EQ(op->Status(), EOperationStatus::Failed);
    EXPECT_EQ(op->Error(), "Failed to delete : sandbox");
    EXPECT_TRUE(b->Calls.empty()) << "the rest is not cleared after a failure";
}

TEST_F(PackageOperationsTest, ClearingWithoutFileSystemsFails) {
    // The package was not initialised. An empty list of file systems counts as a failure here, not
    // as a clearing with nothing to do.
    const auto op = Run(_impl->ClearCacheFilesAsync({}));
    EXPECT_EQ(op->Status(), EOperationStatus::Failed);
    EXPECT_EQ(op->Error(), "The file system is empty !");
}

}  // namespace
}  // namespace qel::test
