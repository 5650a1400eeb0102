// The editor-simulation file system on a simulated build folder: reading
// version, hash and manifest, simulated frame delays, virtual downloads,
// and raw reads of the bundle's first main asset.

#include "core/filesystem/FSDownloadFileOperation.h"
#include "core/filesystem/FSLoadBundleOperation.h"
#include "core/filesystem/FSLoadPackageManifestOperation.h"
#include "core/filesystem/FSRequestPackageVersionOperation.h"
#include "filesystems/bundle/VirtualBundleResult.h"
#include "tests/filesystems/editor/EditorFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>

namespace qel::test {
namespace {

using Define = FileSystemParametersDefine;
// Marks a row of the frame-bound table that sets no parameters. The marker itself can't be tried
// as a bound, so that table uses IntMax - 1 as its largest one.
constexpr int32_t IntMax = std::numeric_limits<int32_t>::max();

class DefaultEditorFileSystemTest : public EditorFixture {};

// Checks what holds right after creation, before anything is loaded. The unknown key is passed on
// purpose: it must cost a warning and nothing more, so the same object goes on to answer the other
// questions.
TEST_F(DefaultEditorFileSystemTest, CreatedByNameWithTheContractsFixedAnswers) {
    WriteSimulatedBuild();
    const auto fileSystem = Create({{"NOT_A_KEY", 1}});
    ASSERT_TRUE(fileSystem) << "registered under its class name";
    EXPECT_EQ(fileSystem->FileRoot(), SimulationRoot());
    EXPECT_EQ(fileSystem->FileCount(), 0);
    EXPECT_TRUE(Log().Contains(engine::LogType::Warning, "Invalid parameter : NOT_A_KEY"));
    EXPECT_TRUE(fileSystem->OwnsBundle(CoreBundle()));
    EXPECT_TRUE(fileSystem->Exists(CoreBundle())) << "without virtual download mode every bundle exists";
    EXPECT_FALSE(fileSystem->NeedDownload(CoreBundle()));
    // Zero means the operation was already done when StartOperation returned. An operation that
    // needed one update would give 1, and one that never ended would give -1.
    EXPECT_EQ(UpdatesUntilDone(fileSystem->InitializeFileSystemAsync()), 0) << "start-up succeeds when started";

    // Only virtual bundles load.
    PackageBundle engineBundle = CoreBundle();
    // The build type is set on the draft, not on the bundle, so the bundle under test has to be
    // read back from the manifest built here. The local copy alone would not carry the type.
    auto draft = Draft({}, {engineBundle});
    draft->BuildBundleType = EBuildBundleType::AssetBundle;
    const auto engineManifest = Build(*draft);
    const auto refused = fileSystem->LoadBundleFile(engineManifest->BundleList[0]);
    UpdatesUntilDone(refused);
    EXPECT_EQ(refused->Error(), "DefaultEditorFileSystem not support load bundle type : 2");

    // Built directly because Create always passes SimulationRoot() and so can't give an empty
    // root. Only std::invalid_argument is caught; another exception type would escape and fail the
    // test.
    DefaultEditorFileSystem rootless;
    try {
        rootless.OnCreate("pkg", "");
        ADD_FAILURE() << "an empty root must throw";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "DefaultEditorFileSystem root directory is null or empty !");
    }
    // The name must therefore be stored before the root is checked, since the throw ends OnCreate.
    EXPECT_EQ(rootless.PackageName(), "pkg") << "the package name stays set";
}

// Each row rewrites the one version file and asks a new file system for it, so no answer can come
// from an earlier read. Error and version are both compared: a refused text must also leave
// PackageVersion empty, not hold the rejected text.
TEST_F(DefaultEditorFileSystemTest, VersionFileTextIsTrimmedAndHeldToTheVersionRule) {
    WriteSimulatedBuild();
    const std::string path = SimulationRoot() + "/pkg.version";
    const struct {
        const char* text;  // nullptr: no version file
        const char* version;
        const char* error;
    } cases[] = {
        {"v1", "v1", ""},
        {" v1\r\n", "v1", ""},                                                  // editors leave a line end
        {"\xEF\xBB\xBFv1", "v1", ""},                                           // a byte-order mark is no part of it
        {"", "", "Simulation package version file content is empty !"},         // nothing to name files by
        {" \n", "", "Simulation package version file content is empty !"},      // only white space
        {"../v1", "", "Simulation package version file content is invalid !"},  // would leave the folder
        {"v1/../../x", "", "Simulation package version file content is invalid !"},  // a path in disguise
    };
    for (const auto& c : cases) {
        WriteText(path, c.text);
        const auto fileSystem = Create();
        const auto op = fileSystem->RequestPackageVersionAsync(false, 60);
        UpdatesUntilDone(op);
        EXPECT_EQ(op->Error(), c.error) << "text '" << c.text << "'";
        EXPECT_EQ(op->PackageVersion, c.version) << "text '" << c.text << "'";
    }
    // The last row's text is still on disk here, so the file has to go before its absence can be
    // tested.
    std::filesystem::remove(path);
    const auto fileSystem = Create();
    const auto missing = fileSystem->RequestPackageVersionAsync(false, 60);
    UpdatesUntilDone(missing);
    EXPECT_EQ(missing->Error(), "Can not found simulation package version file : " + path);
}

// One file system serves every load while the files under it change, so each load must read the
// hash and the manifest again. A result kept from the first, successful load would hide the later
// failures.
TEST_F(DefaultEditorFileSystemTest, ManifestIsCheckedAgainstTheHashFile) {
    const auto manifest = WriteSimulatedBuild();
    const std::string hashPath = SimulationRoot() + "/pkg_v1.hash";
    const std::string manifestPath = SimulationRoot() + "/pkg_v1.bytes";
    const auto fileSystem = Create();
    const auto load = [&](const std::string& version) {
        const auto op = fileSystem->LoadPackageManifestAsync(version, 60);
        // Above zero rules out both ends: 0 would mean done at the start, -1 that the update limit
        // was reached. This holds for refused loads too, so their errors arrive in an update and
        // not from StartOperation.
        EXPECT_GT(UpdatesUntilDone(op), 0) << "the load ends";
        return op;
    };

    const auto loaded = load("v1");
    ASSERT_EQ(loaded->Status(), EOperationStatus::Succeeded) << loaded->Error();
    EXPECT_EQ(loaded->Manifest->PackageVersion, "v1");
    ASSERT_EQ(loaded->Manifest->BundleList.size(), 2u);
    EXPECT_EQ(loaded->Manifest->BundleList[0].BundleType(), EBuildBundleType::VirtualBundle);

    EXPECT_EQ(load("../v1")->Error(), "Invalid package version : ../v1") << "checked before it names a file";

    // Has the length of an MD5 text but is not the manifest's, so only the comparison can refuse
    // it.
    WriteText(hashPath, std::string(32, '0'));
    EXPECT_EQ(load("v1")->Error(), "Failed to verify simulation package manifest file !");
    WriteText(hashPath, "");
    EXPECT_EQ(load("v1")->Error(), "Failed to verify simulation package manifest file !")
        << "an empty hash matches nothing";
    // The size must be checked before the comparison: this text matches no manifest either, and
    // would otherwise end in the verify error used above.
    WriteText(hashPath, std::string(8192, 'a'));
    EXPECT_EQ(load("v1")->Error(), "Simulation package hash file is too large : " + hashPath);

    std::filesystem::remove(hashPath);
    EXPECT_EQ(load("v1")->Error(), "Can not found simulation package hash file : " + hashPath);
    // The correct hash is put back before the manifest goes. Without it the load would stop at the
    // missing hash file and never report the missing manifest.
    WriteText(hashPath, HashUtility::BytesMD5(_manifestBytes));
    std::filesystem::remove(manifestPath);
    EXPECT_EQ(load("v1")->Error(), "Can not found simulation package manifest file : " + manifestPath);
}

// A load takes its simulated frames plus one update. Bounds 5 and 2 become 2 and 2, so the load
// ends in update 3. In every row both bounds read back equal, which leaves the draw one possible
// value and lets the exact count be asserted.
TEST_F(DefaultEditorFileSystemTest, FrameBoundsDecideTheUpdateThatFinishesALoad) {
    WriteSimulatedBuild();
    const struct {
        int32_t min, max;  // IntMax for both: not set (the defaults 1 and 1)
        int32_t readMin, readMax;
        int updates;
    } cases[] = {
        {IntMax, IntMax, 1, 1, 2},                // defaults: the first update spends the one simulated frame
        {0, 0, 0, 0, 1},                          // no delay: done in the update that reaches the load
        {5, 2, 2, 2, 3},                          // a minimum above the maximum is lowered to it
        {-5, -1, 0, 0, 1},                        // below zero counts as no delay
        {100000, 100000, 600, 600, 601},          // held to the sane maximum, so the load still ends
        {IntMax - 1, IntMax - 1, 600, 600, 601},  // the largest bounds neither overflow nor stall
    };
    for (const auto& c : cases) {
        const auto fileSystem =
            c.min == IntMax
                ? Create()
                : Create({{Define::ASYNC_SIMULATE_MIN_FRAME, c.min}, {Define::ASYNC_SIMULATE_MAX_FRAME, c.max}});
        const auto op = fileSystem->LoadBundleFile(CoreBundle());
        // The helper gives up after 10000 updates and returns -1. A delay of 100000 frames that
        // was not cut to 600 would therefore fail here instead of running on.
        EXPECT_EQ(UpdatesUntilDone(op), c.updates) << "bounds " << c.min << "/" << c.max;
        EXPECT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
        EXPECT_TRUE(std::dynamic_pointer_cast<VirtualBundleResult>(op->Result)) << "the result is a virtual bundle";
        EXPECT_EQ(op->DownloadProgress, 1.0f);
        EXPECT_EQ(op->DownloadedBytes, CoreBundle().FileSize);
        EXPECT_EQ(fileSystem->AsyncSimulateMinFrame(), c.readMin) << "bounds " << c.min << "/" << c.max;
        EXPECT_EQ(fileSystem->AsyncSimulateMaxFrame(), c.readMax) << "bounds " << c.min << "/" << c.max;
    }
}

// Bounds 0 and 1 allow two outcomes: one update for a draw of 0, two for a draw of 1. Both must
// turn up within 64 loads. If the draw is even, all 64 fall on the same side with a chance of 2 in
// 2^64, so the test doesn't depend on luck.
TEST_F(DefaultEditorFileSystemTest, TheMaximumFrameBoundIsDrawnToo) {
    WriteSimulatedBuild();
    const auto fileSystem = Create({{Define::ASYNC_SIMULATE_MIN_FRAME, 0}, {Define::ASYNC_SIMULATE_MAX_FRAME, 1}});
    int waited = 0;
    int immediate = 0;
    for (int i = 0; i < 64; ++i) {
        const int updates = UpdatesUntilDone(fileSystem->LoadBundleFile(CoreBundle()));
        // The conditional yields the counter itself, so the += changes waited or immediate
        // directly.
        ASSERT_TRUE(updates == 1 || updates == 2) << updates;
        (updates == 2 ? waited : immediate) += 1;
    }
    EXPECT_GT(waited, 0) << "a half-open draw would never wait the maximum";
    EXPECT_GT(immediate, 0);
}

TEST_F(DefaultEditorFileSystemTest, SynchronousLoadSkipsTheDelayUnlessWebGLRefusesIt) {
    WriteSimulatedBuild();
    // Driven by updates, this load would need 601 of them. The test runs none between start and
    // wait, so success shows that the wait passes over the delay.
    const auto delayed = Create({{Define::ASYNC_SIMULATE_MIN_FRAME, 600}, {Define::ASYNC_SIMULATE_MAX_FRAME, 600}});
    const auto op = delayed->LoadBundleFile(CoreBundle());
    op->StartOperation();
    op->WaitForAsyncComplete();
    EXPECT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
    EXPECT_TRUE(op->Result);

    // No frame bounds are given, so the defaults of one frame apply. That is why the asynchronous
    // load at the end takes 2 updates.
    const auto webgl = Create({{Define::VIRTUAL_WEBGL_MODE, true}});
    const auto refused = webgl->LoadBundleFile(CoreBundle());
    refused->StartOperation();
    refused->WaitForAsyncComplete();
    EXPECT_EQ(refused->Error(), "Virtual WebGL Mode only support asyn load method !");
    EXPECT_TRUE(Log().Contains(engine::LogType::Error, "Virtual WebGL Mode only support asyn load method !"));
    EXPECT_EQ(UpdatesUntilDone(webgl->LoadBundleFile(CoreBundle())), 2) << "an asynchronous load still works";
}

// Follows the download record through its life: absent, set by a load that had to download, then
// used by a direct download and a second load. The record is kept per bundle and per file system
// object.
TEST_F(DefaultEditorFileSystemTest, VirtualDownloadModeDownloadsABundleOnce) {
    WriteSimulatedBuild();
    const auto fileSystem = Create({{Define::VIRTUAL_DOWNLOAD_MODE, true}, {Define::VIRTUAL_DOWNLOAD_SPEED, 4096}});
    EXPECT_FALSE(fileSystem->Exists(CoreBundle()));
    EXPECT_TRUE(fileSystem->NeedDownload(CoreBundle()));

    // 4096 bytes a second at 0.1 s a frame: about 409 bytes an update for 2048 bytes.
    const auto op = fileSystem->LoadBundleFile(CoreBundle());
    op->StartOperation();
    float lastProgress = 0.0f;
    bool sawPartial = false;
    // Step runs in the loop condition, so the body sees only updates that left the load
    // unfinished. The final values are checked after the loop. At about 409 bytes an update the
    // 2048 bytes need five or six updates; the bound of 100 only stops a load that hangs.
    for (int i = 0; i < 100 && !Step(op); ++i) {
        EXPECT_GE(op->DownloadProgress, lastProgress) << "progress never goes back";
        lastProgress = op->DownloadProgress;
        sawPartial = sawPartial || (op->DownloadedBytes > 0 && op->DownloadedBytes < CoreBundle().FileSize);
    }
    ASSERT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
    EXPECT_TRUE(sawPartial) << "the bytes grow over several updates";
    EXPECT_EQ(op->DownloadedBytes, CoreBundle().FileSize);
    EXPECT_TRUE(fileSystem->Exists(CoreBundle())) << "the finished download is recorded";
    EXPECT_FALSE(fileSystem->NeedDownload(CoreBundle()));
    EXPECT_TRUE(fileSystem->NeedDownload(EmptyBundle())) << "other bundles still need theirs";

    DownloadFileOptions options(0);
    const auto again = fileSystem->DownloadFileAsync(CoreBundle(), options);
    EXPECT_EQ(UpdatesUntilDone(again), 1) << "a recorded bundle succeeds in its first check";
    EXPECT_EQ(again->Status(), EOperationStatus::Succeeded);
    // Two updates are the cost of the default one-frame delay alone, the same as a load without
    // virtual download mode.
    EXPECT_EQ(UpdatesUntilDone(fileSystem->LoadBundleFile(CoreBundle())), 2) << "no second download";

    // The new object uses the same folder, so a record written to disk would show up here.
    EXPECT_FALSE(Create({{Define::VIRTUAL_DOWNLOAD_MODE, true}})->Exists(CoreBundle()))
        << "a new file system remembers nothing";
}

// At 1024 bytes a second and 0.1 s a frame an update brings about 102 bytes, so 2048 bytes take
// some twenty updates. The counts of separate runs can be compared because the manual clock gives
// every frame the same time.
TEST_F(DefaultEditorFileSystemTest, DownloadSpeedBelowOneIsRaisedToTheDefault) {
    WriteSimulatedBuild();
    const auto updatesAt = [&](int32_t speed) {
        const auto fileSystem =
            Create({{Define::VIRTUAL_DOWNLOAD_MODE, true}, {Define::VIRTUAL_DOWNLOAD_SPEED, speed}});
        EXPECT_EQ(fileSystem->VirtualDownloadSpeed(), speed < 1 ? 1024 : speed);
        return UpdatesUntilDone(fileSystem->LoadBundleFile(CoreBundle()));
    };
    const int normal = updatesAt(1024);
    // A load with nothing to download takes 2 updates. More than that proves that the speed had a
    // part in the count, without which the comparisons below would show nothing.
    ASSERT_GT(normal, 2) << "the download spans updates";
    EXPECT_EQ(updatesAt(0), normal) << "a zero speed downloads as the default does, not a byte a frame";
    EXPECT_EQ(updatesAt(-7), normal);
}

// Three ways for a virtual download to fail: a synchronous wait, an abort and a bundle without a
// URL. After the first two the bundle must still count as missing, or a later load would skip its
// download.
TEST_F(DefaultEditorFileSystemTest, VirtualDownloadFailsWhenWaitedForOrAborted) {
    WriteSimulatedBuild();
    const auto fileSystem = Create({{Define::VIRTUAL_DOWNLOAD_MODE, true}});

    const auto sync = fileSystem->LoadBundleFile(CoreBundle());
    sync->StartOperation();
    sync->WaitForAsyncComplete();
    EXPECT_EQ(sync->Error(), "Try load bundle core.bundle from remote !") << "no transfer finishes inside one wait";
    EXPECT_TRUE(Log().Contains(engine::LogType::Error, "Try load bundle core.bundle from remote !"));
    EXPECT_FALSE(fileSystem->Exists(CoreBundle()));

    const auto aborted = fileSystem->LoadBundleFile(CoreBundle());
    aborted->StartOperation();
    // One update first, so that the abort meets a download already under way. The flag only asks
    // for the stop; the next update reads it and fails the load.
    EXPECT_FALSE(Step(aborted));
    aborted->AbortDownloadFile = true;
    EXPECT_TRUE(Step(aborted)) << "the abort ends the load in the next update";
    EXPECT_EQ(aborted->Error(), "Abort download file !");
    EXPECT_FALSE(fileSystem->Exists(CoreBundle())) << "an aborted download records nothing";

    // Both URLs are the bundle's name: a bundle without one has no URL to "download" from.
    PackageBundle nameless = CoreBundle();
    // Changes a copy, because CoreBundle() refers to the manifest the fixture shares.
    nameless.BundleName.clear();
    DownloadFileOptions options(0);
    const auto download = fileSystem->DownloadFileAsync(nameless, options);
    EXPECT_EQ(UpdatesUntilDone(download), 1);
    EXPECT_EQ(download->Error(), "Download file options is invalid !");
    // Logged as a plain message, unlike the synchronous load above, which logs an error.
    EXPECT_TRUE(Log().Contains(engine::LogType::Log, "Download file options is invalid !"));
}

// The fixture writes no file for core.bundle, so the path and the contents can come only from the
// project file that the manifest lists as its main asset.
TEST_F(DefaultEditorFileSystemTest, RawReadsGoToTheFirstMainAsset) {
    WriteSimulatedBuild();
    const auto fileSystem = Create();
    EXPECT_EQ(fileSystem->GetBundleFilePath(CoreBundle()), ProjectFile("core.txt"));
    const auto data = fileSystem->ReadBundleFileData(CoreBundle());
    EXPECT_EQ(std::string(data.begin(), data.end()), "core text");
    EXPECT_EQ(fileSystem->ReadBundleFileText(CoreBundle()), "core text");

    // A bundle without assets is a normal case: the reads return empty values and do not throw.
    EXPECT_EQ(fileSystem->GetBundleFilePath(EmptyBundle()), "") << "no main asset, no path";
    EXPECT_TRUE(fileSystem->ReadBundleFileData(EmptyBundle()).empty());
    EXPECT_EQ(fileSystem->ReadBundleFileText(EmptyBundle()), "");
}

}  // namespace
}  // namespace qel::test
