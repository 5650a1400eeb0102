/*
 * Runs the start-up of the on-disk bundle cache against seeded folders: the application footprint
 * with its clear modes, the scan for bundle folders, and the verification that records good
 * folders and deletes bad ones. Most tests create a file system, run Start and then compare disk,
 * log and records; the files outlive a file system, so one test often starts twice on the same
 * root. VerifyStepTest leaves out the full start-up and drives search and verification update by
 * update. The time slice and the thread pool are static state shared with the code under test, so
 * the order in which a test changes them matters.
 */
#include "filesystems/cache/CacheFSInitializeOperation.h"
#include "filesystems/cache/DownloadCenterOperation.h"
#include "filesystems/cache/EUpgradeInstallClearMode.h"
#include "filesystems/cache/SearchCacheFilesOperation.h"
#include "filesystems/cache/VerifyCacheFilesOperation.h"
#include "tests/filesystems/cache/CacheFixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

namespace qel::test {
namespace {

using Define = FileSystemParametersDefine;
using engine::LogType;
namespace fs = std::filesystem;

class CacheStartupTest : public CacheFixture {
protected:
    std::string Footprint() const { return Root() + "/ManifestFiles/ApplicationFootPrint.bytes"; }
    // A file that cannot be opened reads as an empty string, because the stream iterators then
    // start at their end. A missing footprint thus fails a comparison with "old" or "build-1"
    // instead of throwing. Binary mode keeps every byte, so a BOM or a line end would show.
    std::string ReadText(const std::string& path) const {
        std::ifstream file(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
    // One bundle, one manifest file and one temporary file from an older build.
    void SeedOldBuild() {
        // The parts lie in the three folders that the clear modes treat differently. The footprint
        // text "old" differs from the "build-1" that a start writes, and by this difference the
        // next start counts as an overwrite install.
        WriteCached(Hash(1), Content(64, 1));
        WriteFile(Root() + "/ManifestFiles/pkg_v1.bytes", Content(8, 2));
        WriteFile(Root() + "/TempFiles/" + Hash(2), Content(8, 3));
        WriteFile(Footprint(), {'o', 'l', 'd'});
    }
};

TEST_F(CacheStartupTest, FootprintAndEachInstallClearMode) {
    // First start: the footprint is written, nothing is cleared.
    WriteCached(Hash(1), Content(64, 1));
    auto first = Create();
    ASSERT_EQ(Start(first)->Status(), EOperationStatus::Succeeded);
    EXPECT_EQ(ReadText(Footprint()), "build-1") << "the build identifier, no BOM, no line end";
    EXPECT_EQ(first->FileCount(), 1);
    ASSERT_TRUE(first->DownloadCenter()) << "the start-up ends by creating the download centre";
    EXPECT_EQ(first->DownloadCenter()->Status(), EOperationStatus::Processing) << "scheduled, running";
    first->OnDestroy();
    EXPECT_FALSE(first->DownloadCenter());

    struct Case {
        // The two flags say what is left on disk after the start. The warning is the log text of
        // the chosen mode and doubles as the label of a failed check.
        EUpgradeInstallClearMode mode;
        bool bundleKept, manifestKept;
        const char* warning;
    };
    const std::vector<Case> cases = {
        {EUpgradeInstallClearMode::None, true, true, "Do nothing when overwrite install application !"},
        {EUpgradeInstallClearMode::ClearAllCacheFiles, false, false,
         "Delete all cache files when overwrite install application !"},
        {EUpgradeInstallClearMode::ClearAllBundleFiles, false, true,
         "Delete all bundle files when overwrite install application !"},
        {EUpgradeInstallClearMode::ClearAllManifestFiles, true, false,
         "Delete all manifest files when overwrite install application !"},
    };
    for (const auto& c : cases) {
        // In the first round this also replaces the "build-1" left by the first start above;
        // without that the builds would match and no mode would be applied.
        SeedOldBuild();
        Log().Clear();
        const auto fileSystem = Create({{Define::INSTALL_CLEAR_MODE, c.mode}});
        ASSERT_EQ(Start(fileSystem)->Status(), EOperationStatus::Succeeded) << c.warning;
        EXPECT_TRUE(Log().Contains(LogType::Warning, c.warning));
        EXPECT_EQ(Exists(BundleFolder(Hash(1))), c.bundleKept) << c.warning;
        // The seeded root has one bundle folder, so the count is 1 or 0; the partial file under
        // TempFiles does not count as a bundle.
        EXPECT_EQ(fileSystem->FileCount(), c.bundleKept ? 1 : 0) << c.warning;
        EXPECT_EQ(Exists(Root() + "/ManifestFiles/pkg_v1.bytes"), c.manifestKept) << c.warning;
        EXPECT_TRUE(Exists(Root() + "/TempFiles/" + Hash(2))) << "a resumed download needs its partial file";
        EXPECT_EQ(ReadText(Footprint()), "build-1") << c.warning;
        fileSystem->OnDestroy();
        // Same build again: nothing is cleared.
        Log().Clear();
        // The start above left "build-1" as the footprint, so this one finds its own build and
        // logs no mode warning, not even the one for None.
        const auto again = Create({{Define::INSTALL_CLEAR_MODE, c.mode}});
        ASSERT_EQ(Start(again)->Status(), EOperationStatus::Succeeded);
        EXPECT_FALSE(Log().Contains(LogType::Warning, c.warning));
        again->OnDestroy();
        // Empties the root, so that a file kept under one mode cannot pass for the result of the
        // next.
        fs::remove_all(Root());
    }
}

TEST_F(CacheStartupTest, AnInterruptedClearRunsAgainAndAnUnknownModeFails) {
    // A clear cut short: the old footprint is still there, so the next
    // start clears again, and only then writes the new footprint.
    SeedOldBuild();
    fs::remove(Root() + "/ManifestFiles/pkg_v1.bytes");  // half of the manifest files were deleted
    WriteFile(Root() + "/ManifestFiles/pkg_v2.bytes", Content(8, 2));
    // No mode is given, so the default applies, which clears the manifest files.
    const auto fileSystem = Create();
    ASSERT_EQ(Start(fileSystem)->Status(), EOperationStatus::Succeeded);
    EXPECT_FALSE(Exists(Root() + "/ManifestFiles/pkg_v2.bytes"));
    EXPECT_EQ(ReadText(Footprint()), "build-1");
    fileSystem->OnDestroy();

    // The clear deletes everything but the footprint, which it rewrites
    // last: a crash in between leaves the old one, never none.
    SeedOldBuild();
    // A nested folder shows that the clear removes subfolders too, not just the files at the top
    // level.
    WriteFile(Root() + "/ManifestFiles/sub/deep.bytes", Content(8, 2));
    const auto second = Create();
    // Called without a start, so nothing writes a new footprint afterwards and the effect of the
    // clear alone can be seen.
    ASSERT_TRUE(second->DeleteAllManifestFiles());
    EXPECT_EQ(ReadText(Footprint()), "old") << "the footprint survives the clear itself";
    EXPECT_FALSE(Exists(Root() + "/ManifestFiles/sub"));

    // An unknown mode fails the start-up with a text, no exception escapes.
    Log().Clear();
    // The cast gives a value of the right type that matches no enumerator. The parameter is
    // therefore accepted, and the error appears only in the start, which gets as far as the mode
    // because the footprint still reads "old".
    const auto unknown = Create({{Define::INSTALL_CLEAR_MODE, static_cast<EUpgradeInstallClearMode>(7)}});
    const auto op = Start(unknown);
    EXPECT_EQ(op->Status(), EOperationStatus::Failed);
    EXPECT_EQ(op->Error(), "Unknown install clear mode : 7");
    EXPECT_EQ(Log().Count(LogType::Exception), 0u);
    EXPECT_EQ(ReadText(Footprint()), "old") << "nothing was cleared, so the footprint stays";
}

// Sets or clears the immutable flag, which makes deleting the file fail
// even for root; false where the file system has no such flag.
bool SetImmutable(const std::string& path, bool on) {
    // Read-only access is enough for both ioctls and also needed: Linux refuses to open an
    // immutable file for writing, so the call that clears the flag would get no descriptor.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // Only the one bit changes within the value just read, so the file's other flags survive. If
    // the read failed, done is false and the && below skips the write, so flags built from 0 never
    // reach the file.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

TEST_F(CacheStartupTest, AClearThatFailsOnAnIOErrorRunsAgainOnTheNextStart) {
    struct Case {
        EUpgradeInstallClearMode mode;
        std::string stuck;  // a file that cannot be deleted on the first start
    };
    // One stuck file for each kind of clear: a manifest file, and the data file inside a bundle
    // folder, which also keeps that folder from being removed.
    const std::vector<Case> cases = {
        {EUpgradeInstallClearMode::ClearAllManifestFiles, Root() + "/ManifestFiles/pkg_v1.bytes"},
        {EUpgradeInstallClearMode::ClearAllBundleFiles, BundleFolder(Hash(1)) + "/__data"},
    };
    for (const auto& c : cases) {
        fs::remove_all(Root());
        SeedOldBuild();
        // Setting the flag takes a privilege (CAP_LINUX_IMMUTABLE) as well as support by the file
        // system. GTEST_SKIP returns from the test, so the remaining cases are not tried either.
        if (!SetImmutable(c.stuck, true)) GTEST_SKIP() << "no immutable flag here";
        // Clears the flag when the round ends, also when a failed ASSERT returns early; a file
        // left immutable would defeat later attempts to delete the folder. On the normal path the
        // file is already gone by then, and the false result of SetImmutable is ignored.
        struct Unstick {
            std::string path;
            ~Unstick() { SetImmutable(path, false); }
        } unstick{c.stuck};
        const auto fileSystem = Create({{Define::INSTALL_CLEAR_MODE, c.mode}});
        ASSERT_EQ(Start(fileSystem)->Status(), EOperationStatus::Succeeded) << "a failed clear does not stop the cache";
        // The footprint is the commit mark of the clear. As long as it reads "old", the next start
        // sees another build and tries again.
        EXPECT_EQ(ReadText(Footprint()), "old") << c.stuck << ": not committed, the clear is owed";
        fileSystem->OnDestroy();

        // Has to come before the second start, because Unstick releases the file only at the end
        // of the round.
        ASSERT_TRUE(SetImmutable(c.stuck, false));
        const auto again = Create({{Define::INSTALL_CLEAR_MODE, c.mode}});
        ASSERT_EQ(Start(again)->Status(), EOperationStatus::Succeeded);
        EXPECT_FALSE(Exists(c.stuck)) << c.stuck;
        EXPECT_EQ(ReadText(Footprint()), "build-1") << c.stuck;
        again->OnDestroy();
    }
}

TEST_F(CacheStartupTest, OversizedOrUnreadableFootprintReadsAsAnotherBuild) {
    // A multi-gigabyte footprint (sparse) is not read whole.
    WriteFile(Footprint(), {});
    // The file grows to 4 GiB without taking up disk blocks for it. With int64_t the shift is done
    // in 64 bits; a 32-bit int would overflow.
    fs::resize_file(Footprint(), int64_t{4} << 30);
    WriteFile(Root() + "/ManifestFiles/pkg_v1.bytes", Content(8, 2));
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto fileSystem = Create();
    ASSERT_EQ(Start(fileSystem)->Status(), EOperationStatus::Succeeded);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is the peak resident size of the process, in KiB on Linux, so the bound is 64 MiB.
    // Reading the 4 GiB whole would go far beyond it.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KiB of peak memory";
    EXPECT_EQ(ReadText(Footprint()), "build-1");
    EXPECT_FALSE(Exists(Root() + "/ManifestFiles/pkg_v1.bytes"));

    // A folder where the footprint file belongs cannot be read: another build, not a failed start.
    fileSystem->OnDestroy();
    // The file has to go first, since create_directories fails where a regular file already has
    // the name.
    fs::remove(Footprint());
    fs::create_directories(Footprint());
    WriteFile(Root() + "/ManifestFiles/pkg_v1.bytes", Content(8, 2));
    const auto second = Create();
    ASSERT_EQ(Start(second)->Status(), EOperationStatus::Succeeded);
    EXPECT_FALSE(Exists(Root() + "/ManifestFiles/pkg_v1.bytes"));
    EXPECT_TRUE(
        Log().Contains(engine::LogType::Warning, "Delete all manifest files when overwrite install application !"));
}

TEST_F(CacheStartupTest, AFolderInThePlaceOfTheFootprintClearsOnceNotAtEveryStart) {
    // The inner folder makes the outer one non-empty, which a plain fs::remove refuses, so the
    // start has to delete a tree before its file can take the place.
    fs::create_directories(Footprint() + "/inner");
    const auto first = Create({{Define::INSTALL_CLEAR_MODE, EUpgradeInstallClearMode::ClearAllCacheFiles}});
    ASSERT_EQ(Start(first)->Status(), EOperationStatus::Succeeded);
    first->OnDestroy();
    // symlink_status does not follow links, so a link to a regular file would not pass here.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Footprint()))) << "the footprint takes the folder's place";

    // The same build starts again: nothing is cleared.
    WriteCached(Hash(1), Content(64, 1));
    WriteFile(Root() + "/ManifestFiles/pkg_v1.bytes", Content(8, 2));
    const auto second = Create({{Define::INSTALL_CLEAR_MODE, EUpgradeInstallClearMode::ClearAllCacheFiles}});
    ASSERT_EQ(Start(second)->Status(), EOperationStatus::Succeeded);
    EXPECT_TRUE(second->IsRecordBundleFile(Hash(1))) << "the bundle survives a start of the same build";
    EXPECT_TRUE(Exists(Root() + "/ManifestFiles/pkg_v1.bytes"));
    second->OnDestroy();
}

TEST_F(CacheStartupTest, ScanFindsBundleFoldersAndTheirDataExtension) {
    WriteCached(Hash(1), Content(64, 1), "__data.bundle");
    WriteCached(Hash(2), Content(64, 2));
    // The extension is what follows "__data" in the file name: "__data.bundle" gives ".bundle", a
    // bare "__data" gives an empty string.
    EXPECT_EQ(SearchCacheFilesOperation::FindDataFileExtension(BundleFolder(Hash(1))), ".bundle");
    EXPECT_EQ(SearchCacheFilesOperation::FindDataFileExtension(BundleFolder(Hash(2))), "");

    // With the switch on, the extension found on disk is used; the plain
    // folder still verifies (no extension found, plain __data).
    auto withExtension = Create({{Define::APPEND_FILE_EXTENSION, true}});
    ASSERT_EQ(Start(withExtension)->Status(), EOperationStatus::Succeeded);
    EXPECT_EQ(withExtension->FileCount(), 2);
    // This bundle is built with no content: the hash is enough to find the record.
    const auto* record = withExtension->GetRecordFileElement(Bundle(Hash(1), {}));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->DataFilePath(), BundleFolder(Hash(1)) + "/__data.bundle");
    withExtension->OnDestroy();

    // With it off the same folder has no __data: deleted as -4.
    Log().Clear();
    auto plain = Create();
    ASSERT_EQ(Start(plain)->Status(), EOperationStatus::Succeeded);
    // What is left is Hash(2), whose data file has the plain name.
    EXPECT_EQ(plain->FileCount(), 1);
    EXPECT_TRUE(
        Log().Contains(LogType::Warning, "Failed to verify file -4 and delete files : " + BundleFolder(Hash(1))));
    EXPECT_FALSE(Exists(BundleFolder(Hash(1))));
}

TEST_F(CacheStartupTest, ScanYieldsAfterEachPrefixFolderWhenTheSliceIsSpent) {
    for (int i = 0; i < 6; ++i) WriteCached(Hash(i), Content(8, static_cast<uint8_t>(i)));
    size_t prefixes = 0;
    // Counts the prefix folders instead of assuming six, because hashes that begin alike share
    // one. Adding the bool counts 1 for a directory and 0 for anything else.
    for (const auto& entry : fs::directory_iterator(Root() + "/BundleFiles")) prefixes += entry.is_directory();
    const auto fileSystem = Create();
    auto search = std::make_shared<SearchCacheFilesOperation>(fileSystem);
    OperationSystem::SetMaxTimeSlice(0);  // always busy
    search->StartOperation();
    size_t updates = 0;
    // The limit of 100 turns a search that never ends into a failed check instead of a hang.
    while (!search->IsDone() && updates < 100) {
        search->UpdateOperation();
        ++updates;
    }
    EXPECT_EQ(search->Status(), EOperationStatus::Succeeded);
    EXPECT_EQ(updates, prefixes + 1) << "one prefix folder per update when busy, and one that finds the end";
    EXPECT_EQ(search->Result.size(), 6u);
}

// Drives a verification directly, so a test sees each update.
class VerifyStepTest : public CacheStartupTest {
protected:
    // Runs the search to its end and hands its result list over by move. The verification is
    // started but not yet updated, so the first Step in a test is the one that launches the first
    // items.
    std::shared_ptr<VerifyCacheFilesOperation> MakeVerify(const std::shared_ptr<DefaultCacheFileSystem>& fileSystem) {
        auto search = std::make_shared<SearchCacheFilesOperation>(fileSystem);
        search->StartOperation();
        while (!search->IsDone()) search->UpdateOperation();
        auto verify = std::make_shared<VerifyCacheFilesOperation>(fileSystem, std::move(search->Result));
        verify->StartOperation();
        return verify;
    }
    // Waiting for the pool after the update makes the counts repeatable: items launched in one
    // step are finished before the next step begins, and are collected there. A launched folder is
    // therefore recorded one step later.
    void Step(const std::shared_ptr<VerifyCacheFilesOperation>& verify) {
        verify->UpdateOperation();
        engine::ThreadPool::WaitForIdle();
    }
};

TEST_F(VerifyStepTest, ConcurrencyLimitAndTheFrameSliceGovernLaunchesNotCollection) {
    for (int i = 0; i < 7; ++i) WriteCached(Hash(i), Content(32, static_cast<uint8_t>(i)));
    const auto fileSystem = Create({{Define::FILE_VERIFY_MAX_CONCURRENCY, 3}});
    auto verify = MakeVerify(fileSystem);
    // With seven folders and a limit of 3, step one launches 3 and records none, step two collects
    // 3 and launches 3, step three collects 3 and launches the last, and step four collects that
    // one. An update has to collect before it launches; otherwise the full limit would block the
    // launches of step two and the third count would still be 3.
    std::vector<int32_t> counts;
    for (int i = 0; i < 4; ++i) {
        Step(verify);
        counts.push_back(fileSystem->FileCount());
    }
    EXPECT_EQ(counts, (std::vector<int32_t>{0, 3, 6, 7})) << "three in flight per update, never more";
    Step(verify);
    EXPECT_EQ(verify->Status(), EOperationStatus::Succeeded);
    EXPECT_FLOAT_EQ(verify->GetProgress(), 1.0f);

    // Slice spent: nothing new is launched, but finished work is still collected.
    for (int i = 10; i < 14; ++i) WriteCached(Hash(i), Content(32, static_cast<uint8_t>(i)));
    // A second file system on the same root: its search finds the seven earlier folders as well as
    // the four new ones.
    const auto second = Create({{Define::FILE_VERIFY_MAX_CONCURRENCY, 2}});
    auto busy = MakeVerify(second);
    Step(busy);  // launches two
    // Set only after the first step, so that two items are already launched when the slice runs
    // out and the next step has something to collect.
    OperationSystem::SetMaxTimeSlice(0);
    Step(busy);
    EXPECT_EQ(second->FileCount(), 2) << "collected although the slice is spent";
    Step(busy);
    EXPECT_EQ(second->FileCount(), 2) << "and nothing more launched";
    EXPECT_FALSE(busy->IsDone());
    // The slice has to be lifted again, or the loop below would launch nothing and never end. All
    // 7 + 4 folders are recorded at the end.
    OperationSystem::SetMaxTimeSlice(OperationSystem::UnlimitedTimeSlice);
    while (!busy->IsDone()) Step(busy);
    EXPECT_EQ(second->FileCount(), 11);
}

TEST_F(VerifyStepTest, ThePoolDecidesByDefaultAndResultsAreCollectedLastToFirst) {
    int32_t workers = 0;
    int32_t io = 0;
    engine::ThreadPool::GetMaxThreads(workers, io);
    // No concurrency parameter is passed below, so the smaller of the two thread counts is the
    // expected limit.
    const int32_t limit = std::min(workers, io);
    // The list is made by hand instead of by a search, so that its order is known.
    std::vector<std::shared_ptr<VerifyFileElement>> elements;
    for (int i = 0; i < limit + 2; ++i) {
        WriteCached(Hash(i), Content(16, static_cast<uint8_t>(i)));
        const std::string folder = BundleFolder(Hash(i));
        elements.push_back(
            std::make_shared<VerifyFileElement>("pkg", Hash(i), folder, folder + "/__data", folder + "/__info"));
    }
    const auto fileSystem = Create();
    auto verify = std::make_shared<VerifyCacheFilesOperation>(fileSystem, std::move(elements));
    verify->StartOperation();
    Step(verify);
    Step(verify);
    EXPECT_EQ(fileSystem->FileCount(), limit) << "the pool's thread counts bound the work in flight";
    // Launched from the back of the list, collected from the back of the
    // verifying list: the first batch is recorded in list order.
    const auto guids = fileSystem->GetAllCachedBundleGUIDs();
    // With a limit of 4, for example, the list holds 0 to 5. Launching from the back takes 5, 4,
    // 3, 2, and collecting those from the back gives 2, 3, 4, 5. So guids[i] is Hash(i + 2), while
    // 0 and 1 are not recorded yet.
    for (int i = 0; i < limit; ++i) EXPECT_EQ(guids[static_cast<size_t>(i)], Hash(i + 2)) << i;
}

TEST_F(VerifyStepTest, ARefusingPoolIsReportedAndRetriedNextFrame) {
    WriteCached(Hash(1), Content(32, 1));
    const auto fileSystem = Create();
    auto verify = MakeVerify(fileSystem);
    // From here on the pool takes no work. Each of the two steps tries the one folder once, which
    // gives the two warnings counted below, and the folder is neither dropped nor deleted.
    engine::ThreadPool::Shutdown();
    Step(verify);
    Step(verify);
    EXPECT_EQ(Log().Count(LogType::Warning), 2u);
    EXPECT_TRUE(Log().Contains(LogType::Warning, "The thread pool is failed queued."));
    EXPECT_FALSE(verify->IsDone()) << "the folder stays waiting";
    // The pool accepts work again: one step launches the folder, the next collects it and ends the
    // operation.
    engine::ThreadPool::Reset();
    Step(verify);
    Step(verify);
    EXPECT_EQ(verify->Status(), EOperationStatus::Succeeded);
    EXPECT_EQ(fileSystem->FileCount(), 1);
}

TEST_F(VerifyStepTest, AGuidFoundTwiceIsRecordedOnce) {
    WriteCached(Hash(1), Content(32, 1));
    const std::string copy = _dir.File("elsewhere/" + Hash(1));
    // fs::copy then puts the files into this folder; on its own it would not create the missing
    // parent.
    fs::create_directories(copy);
    fs::copy(BundleFolder(Hash(1)), copy);
    const auto fileSystem = Create();
    std::vector<std::shared_ptr<VerifyFileElement>> elements;
    for (const std::string& folder : {BundleFolder(Hash(1)), copy})
        elements.push_back(
            std::make_shared<VerifyFileElement>("pkg", Hash(1), folder, folder + "/__data", folder + "/__info"));
    auto verify = std::make_shared<VerifyCacheFilesOperation>(fileSystem, std::move(elements));
    verify->StartOperation();
    while (!verify->IsDone()) Step(verify);
    // When both are in flight, collecting from the back takes the original first, and the record
    // for the copy is refused. Unlike a folder that fails verification, the refused one is not
    // deleted.
    EXPECT_EQ(fileSystem->FileCount(), 1);
    EXPECT_TRUE(Log().Contains(LogType::Error, "DefaultCacheFileSystem has element : " + Hash(1)));
    EXPECT_TRUE(Exists(copy)) << "the second stays on disk unrecorded";
}

TEST_F(CacheStartupTest, EachLevelKeepsWhatItCanCheckAndDeletesTheRest) {
    struct Folder {
        int id;
        // The test is passed as an argument because the lambdas in the table capture nothing; the
        // string is the hash that names the folder.
        std::function<void(CacheStartupTest&, const std::string&)> make;
        int32_t low, medium, high;  // 0: kept, else the logged result
    };
    auto good = [](CacheStartupTest& t, const std::string& h) { t.WriteCached(h, Content(40, 1)); };
    // The levels build on each other. Low asks for both files, so a missing __info (-5) or __data
    // (-4) fails at each level. Medium adds the record and the size: -7 for an unreadable record,
    // -3 for data that is too short, -2 for too long. High adds the CRC of the content, -1.
    const std::vector<Folder> folders = {
        {0, good, 0, 0, 0},
        {1, [](auto& t, auto& h) { t.WriteFile(t.BundleFolder(h) + "/__data", Content(40, 1)); }, -5, -5, -5},
        {2, [](auto& t, auto& h) { t.WriteFile(t.BundleFolder(h) + "/__info", Info(1, 40)); }, -4, -4, -4},
        {3,  // an 8-byte record: unreadable
         [](auto& t, auto& h) {
             // A record takes twelve bytes, four for the CRC and eight for the size, so eight are
             // too few. Low keeps the folder because it does not look at what __info holds.
             t.WriteFile(t.BundleFolder(h) + "/__data", Content(40, 1));
             t.WriteFile(t.BundleFolder(h) + "/__info", std::vector<uint8_t>(8, 0));
         },
         0, -7, -7},
        {4,  // one byte short
         [](auto& t, auto& h) {
             // The record describes the full 40 bytes, so neither size nor CRC fits the 39 on
             // disk. High still reports -3 and not -1, which shows that the size is checked before
             // the content.
             t.WriteFile(t.BundleFolder(h) + "/__data", Content(39, 1));
             t.WriteFile(t.BundleFolder(h) + "/__info", Info(HashUtility::BytesCRC32Value(Content(40, 1)), 40));
         },
         0, -3, -3},
        {5,  // one byte long
         [](auto& t, auto& h) {
             t.WriteFile(t.BundleFolder(h) + "/__data", Content(41, 1));
             t.WriteFile(t.BundleFolder(h) + "/__info", Info(HashUtility::BytesCRC32Value(Content(40, 1)), 40));
         },
         0, -2, -2},
        {6,  // wrong CRC: only High reads the content
         [](auto& t, auto& h) {
             t.WriteFile(t.BundleFolder(h) + "/__data", Content(40, 1));
             // The size is right, so Medium accepts the folder and the CRC is the one thing that
             // gives it away.
             t.WriteFile(t.BundleFolder(h) + "/__info", Info(12345, 40));
         },
         0, 0, -1},
    };
    for (const EFileVerifyLevel level : {EFileVerifyLevel::Low, EFileVerifyLevel::Medium, EFileVerifyLevel::High}) {
        fs::remove_all(Root());
        Log().Clear();
        // The folders are made anew for each level, since the level before deleted those it
        // rejected.
        for (const auto& f : folders) f.make(*this, Hash(f.id));
        const auto fileSystem = Create({{Define::FILE_VERIFY_LEVEL, level}});
        ASSERT_EQ(Start(fileSystem)->Status(), EOperationStatus::Succeeded);
        for (const auto& f : folders) {
            const int32_t expected = level == EFileVerifyLevel::Low      ? f.low
                                     : level == EFileVerifyLevel::Medium ? f.medium
                                                                         : f.high;
            const std::string why =
                "folder " + std::to_string(f.id) + " at level " + std::to_string(static_cast<int>(level));
            // Record and folder have to agree: a kept bundle has both, a rejected one has neither.
            EXPECT_EQ(fileSystem->IsRecordBundleFile(Hash(f.id)), expected == 0) << why;
            EXPECT_EQ(Exists(BundleFolder(Hash(f.id))), expected == 0) << why;
            if (expected != 0) {
                EXPECT_TRUE(Log().Contains(LogType::Warning, "Failed to verify file " + std::to_string(expected) +
                                                                 " and delete files : " + BundleFolder(Hash(f.id))))
                    << why;
            }
        }
        // Folder 0 passes at each level, so its record shows what the level takes from __info. At
        // Low nothing is taken, and code that uses the CRC or size of a record has to allow for 0.
        const auto* record = fileSystem->GetRecordFileElement(Bundle(Hash(0), {}));
        ASSERT_TRUE(record);
        const bool low = level == EFileVerifyLevel::Low;
        EXPECT_EQ(record->DataFileSize(), low ? 0 : 40) << "records made at Low carry CRC and size 0";
        EXPECT_EQ(record->DataFileCRC(), low ? 0u : HashUtility::BytesCRC32Value(Content(40, 1)));
        fileSystem->OnDestroy();
    }
}

TEST_F(CacheStartupTest, EmptyCacheSucceedsAtOnceAndAnUnreadableRootFails) {
    const auto empty = Create();
    const auto op = Start(empty);
    EXPECT_EQ(op->Status(), EOperationStatus::Succeeded);
    EXPECT_FLOAT_EQ(op->Progress(), 1.0f);
    EXPECT_TRUE(empty->DownloadCenter());
    empty->OnDestroy();

    // A bundle folder that cannot be read is not an empty cache.
    // (A linked BundleFiles is only removed as a link, so the package folder loops.)
    fs::remove_all(Root());
    // The target is the link's own name, looked up in the folder where the link lies, so resolving
    // it leads back to the link. A missing folder counts as an empty cache; this one is a read
    // error.
    fs::create_symlink("pkg", Root());  // a loop: ELOOP on every access below it
    const auto looped = Create();
    const auto failed = Start(looped);
    EXPECT_EQ(failed->Status(), EOperationStatus::Failed);
    // rfind with position 0 tests for a prefix. The system's error text after the colon can vary,
    // so it is not compared.
    EXPECT_EQ(failed->Error().rfind("Failed to read cache folder " + Root() + "/BundleFiles : ", 0), 0u)
        << failed->Error();
    EXPECT_FALSE(looped->DownloadCenter());
}

TEST_F(CacheStartupTest, AFileSystemDestroyedDuringItsStartUpGetsNoDownloadCentre) {
    for (int i = 0; i < 4; ++i) WriteCached(Hash(i), Content(1024, static_cast<uint8_t>(i)));
    auto fileSystem = Create({{Define::FILE_VERIFY_LEVEL, EFileVerifyLevel::High}});
    // The frames are driven by hand instead of through Start, so that OnDestroy can fall between
    // two of them.
    auto op = fileSystem->InitializeFileSystemAsync();
    OperationSystem::StartOperation("pkg", op);
    QelAssets::Update();
    fileSystem->OnDestroy();  // its owner ends it while the start-up still runs
    // Waiting for the pool in each frame gives the operation finished results to deal with. The
    // bound of 20 frames ends the loop even if the operation does not.
    for (int frame = 0; frame < 20 && !op->IsDone(); ++frame) {
        engine::ThreadPool::WaitForIdle();
        QelAssets::Update();
    }
    EXPECT_EQ(op->Status(), EOperationStatus::Failed);
    EXPECT_EQ(op->Error(), "The cache file system is destroyed !");
    EXPECT_EQ(fileSystem->DownloadCenter(), nullptr) << "nothing may run for a destroyed file system";
}

TEST_F(CacheStartupTest, AbortingOrDroppingWhileWorkersRunIsSafe) {
    // Forty files of 256 KiB make 10 MiB that High has to read in full, so work is likely to be
    // pending when the references go.
    for (int i = 0; i < 40; ++i) WriteCached(Hash(i), Content(256 * 1024, static_cast<uint8_t>(i)));
    // Round 0 aborts the operation before letting go of it; round 1 drops it in the middle of its
    // run.
    for (int round = 0; round < 2; ++round) {
        auto fileSystem = Create({{Define::FILE_VERIFY_LEVEL, EFileVerifyLevel::High}});
        auto op = fileSystem->InitializeFileSystemAsync();
        OperationSystem::StartOperation("pkg", op);
        for (int frame = 0; frame < 3; ++frame) QelAssets::Update();  // workers now run
        if (round == 0) op->AbortOperation();
        // Every outside reference goes while items may still be queued or running.
        op.reset();
        fileSystem.reset();
        OperationSystem::ClearPackageOperation("pkg");
        QelAssets::Update();
        // Lets the remaining items run to their end after the references held here are gone; an
        // item that used freed memory would do so by now. The wait also keeps the items of one
        // round out of the next.
        engine::ThreadPool::WaitForIdle();
    }
    // The library's shutdown drains the pool with items still queued.
    auto fileSystem = Create({{Define::FILE_VERIFY_LEVEL, EFileVerifyLevel::High}});
    auto op = fileSystem->InitializeFileSystemAsync();
    OperationSystem::StartOperation("pkg", op);
    QelAssets::Update();
    QelAssets::Update();
    QelLifecycle::Shutdown();
    // The verdict comes from the sanitizers, which report a touch of freed memory; the test itself
    // compares nothing.
    SUCCEED() << "no use after free under the sanitizers";
}

}  // namespace
}  // namespace qel::test
