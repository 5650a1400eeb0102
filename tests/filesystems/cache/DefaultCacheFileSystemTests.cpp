/*
 * Checks the cache file system object by direct calls, without running its start-up: parameters
 * and their limits, the folder layout, the twelve-byte __info record, the bookkeeping of cached
 * bundles and the refusal of names that would lead out of the root. A bundle goes in through
 * WriteCacheBundleFile, which moves the data into place, writes its record file and registers the
 * GUID; the queries, reads and deletions then depend on that registration. The tests compare
 * return values with what is on disk and in the log.
 */
#include "core/filesystem/ClearCacheFilesOptions.h"
#include "core/filesystem/DownloadFileOptions.h"
#include "core/utility/PathUtility.h"
#include "filesystems/cache/DefaultCacheFileSystemDefine.h"
#include "filesystems/cache/EUpgradeInstallClearMode.h"
#include "tests/filesystems/cache/CacheFixture.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <system_error>

namespace qel::test {
namespace {

using Define = FileSystemParametersDefine;
using engine::LogType;
namespace fs = std::filesystem;

class CacheFileSystemTest : public CacheFixture {};

TEST_F(CacheFileSystemTest, CreatedByNameWithEveryParameterAndItsClamping) {
    struct Case {
        // The read function turns the result of a getter into int64_t, so that counts, switches
        // and enumerations fit into one table.
        const char* name;
        std::any value;
        std::function<int64_t(const DefaultCacheFileSystem&)> read;
        int64_t expected;
    };
    // std::any keeps the exact type of a value, so int64_t{0} is not the same as 0 here. A switch
    // can be given as a bool or as an int: true and 1 both read back as 1.
    const std::vector<Case> cases = {
        // values below 1 become 1, others stay
        {Define::FILE_VERIFY_MAX_CONCURRENCY, 0, [](auto& f) { return f.FileVerifyMaxConcurrency(); }, 1},
        {Define::DOWNLOAD_MAX_CONCURRENCY, -5, [](auto& f) { return f.DownloadMaxConcurrency(); }, 1},
        {Define::DOWNLOAD_MAX_REQUEST_PER_FRAME, 3, [](auto& f) { return f.DownloadMaxRequestPerFrame(); }, 3},
        {Define::DOWNLOAD_WATCH_DOG_TIME, -1, [](auto& f) { return f.DownloadWatchDogTime(); }, 1},
        // stored as is, 0 included
        {Define::RESUME_DOWNLOAD_MINIMUM_SIZE, int64_t{0}, [](auto& f) { return f.ResumeDownloadMinimumSize(); }, 0},
        {Define::APPEND_FILE_EXTENSION, true, [](auto& f) { return f.AppendFileExtension() ? 1 : 0; }, 1},
        {Define::DISABLE_ONDEMAND_DOWNLOAD, 1, [](auto& f) { return f.DisableOnDemandDownload() ? 1 : 0; }, 1},
        {Define::FILE_VERIFY_LEVEL, EFileVerifyLevel::High,
         [](auto& f) { return static_cast<int64_t>(f.FileVerifyLevel()); }, 3},
        {Define::INSTALL_CLEAR_MODE, EUpgradeInstallClearMode::None,
         [](auto& f) { return static_cast<int64_t>(f.InstallClearMode()); }, 0},
    };
    for (const auto& c : cases) {
        const auto fileSystem = Create({{c.name, c.value}});
        ASSERT_TRUE(fileSystem) << c.name;
        EXPECT_EQ(c.read(*fileSystem), c.expected) << c.name;
    }

    // These defaults are what a plain Create() stands for in other tests: an overwrite install
    // clears the manifest files, and verification compares sizes but not content.
    const auto defaults = Create();
    EXPECT_EQ(defaults->InstallClearMode(), EUpgradeInstallClearMode::ClearAllManifestFiles);
    EXPECT_EQ(defaults->FileVerifyLevel(), EFileVerifyLevel::Medium);
    EXPECT_EQ(defaults->FileRoot(), Root());
    EXPECT_EQ(defaults->PackageName(), "pkg");
    EXPECT_FALSE(defaults->DownloadCenter()) << "the start-up creates it, not the constructor";

    // A plain integer is not the enumeration: the creation fails instead of guessing.
    EXPECT_FALSE(Create({{Define::INSTALL_CLEAR_MODE, 1}}));
    // An unknown key costs no more than a warning, while a known key with a value of the wrong
    // type makes the creation fail.
    defaults->SetParameter("NO_SUCH_KEY", 1);
    EXPECT_TRUE(Log().Contains(LogType::Warning, "Invalid parameter : NO_SUCH_KEY"));
}

TEST_F(CacheFileSystemTest, DefaultRootIsThePersistentFolderJoinedWithThePackage) {
    // Points the persistent folder at the test's own directory, so that the default root lies in
    // there too.
    engine::Application::SetPersistentDataPath(_dir.Str());
    auto p = FileSystemParameters::CreateDefaultCacheFileSystemParameters(nullptr);
    const auto fileSystem = p.CreateFileSystem("pkg");
    ASSERT_TRUE(fileSystem);
    EXPECT_EQ(fileSystem->FileRoot(), DefaultCacheFileSystem::GetDefaultCachePackageRoot("pkg"));
    EXPECT_NE(fileSystem->FileRoot().find(_dir.Str()), std::string::npos);
}

TEST_F(CacheFileSystemTest, LayoutPathsAndTheTwelveByteRecord) {
    const auto fileSystem = Create();
    const std::vector<uint8_t> content(100, 'x');
    const std::string hash = "ab" + std::string(30, '0');
    const auto bundle = Bundle(hash, content);
    EXPECT_EQ(fileSystem->GetBundleDataFilePath(bundle), BundleFolder(hash) + "/__data");
    EXPECT_EQ(fileSystem->GetBundleInfoFilePath(bundle), BundleFolder(hash) + "/__info");
    EXPECT_EQ(fileSystem->GetTempFilePath(bundle), Root() + "/TempFiles/" + hash);
    EXPECT_EQ(fileSystem->GetSandboxAppFootprintFilePath(), Root() + "/ManifestFiles/ApplicationFootPrint.bytes");

    // The memo keeps its first answer even when the switch changes later.
    fileSystem->SetAppendFileExtension(true);
    EXPECT_EQ(fileSystem->GetBundleDataFilePath(bundle), BundleFolder(hash) + "/__data");
    // No path was asked for this bundle before, so there is no remembered answer and the switch
    // takes effect. The switch therefore has to be set before the first path of a bundle is
    // requested.
    const auto other = Bundle("cd" + std::string(30, '1'), content);
    EXPECT_EQ(fileSystem->GetBundleDataFilePath(other), BundleFolder(other.FileHash) + "/__data.bundle");

    const std::string source = _dir.File("download");
    WriteFile(source, content);
    ASSERT_TRUE(fileSystem->WriteCacheBundleFile(bundle, source));
    EXPECT_FALSE(Exists(source)) << "the downloaded file is moved, not copied";
    std::ifstream info(BundleFolder(hash) + "/__info", std::ios::binary);
    // Reads the file to its end, so that extra bytes would show. For the size of 100 the last
    // eight bytes are 64 00 00 00 00 00 00 00 in hex.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(info)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, Info(bundle.FileCRC, bundle.FileSize)) << "u32 CRC then i64 size, little-endian, nothing else";
    uint32_t crc = 0;
    int64_t size = 0;
    DefaultCacheFileSystem::ReadBundleInfoFile(BundleFolder(hash) + "/__info", crc, size);
    EXPECT_EQ(crc, bundle.FileCRC);
    EXPECT_EQ(size, 100);

    // By now bundle is cached, while other was never written, so the two get opposite answers.
    // OwnsBundle is true for the uncached one as well: being cached is not a condition for it.
    EXPECT_TRUE(fileSystem->Exists(bundle));
    EXPECT_FALSE(fileSystem->NeedDownload(bundle));
    EXPECT_TRUE(fileSystem->NeedDownload(other));
    EXPECT_TRUE(fileSystem->NeedImport(other));
    EXPECT_FALSE(fileSystem->NeedUnpack(other));
    EXPECT_TRUE(fileSystem->OwnsBundle(other));
    EXPECT_EQ(fileSystem->FileCount(), 1);
    EXPECT_EQ(fileSystem->ReadBundleFileData(bundle), content);
    EXPECT_EQ(fileSystem->ReadBundleFileText(bundle), std::string(100, 'x'));
    EXPECT_TRUE(fileSystem->ReadBundleFileData(other).empty()) << "not cached: nothing";
    EXPECT_EQ(fileSystem->VerifyCacheFile(bundle), EFileVerifyResult::Succeeded);
    EXPECT_EQ(fileSystem->VerifyCacheFile(other), EFileVerifyResult::CacheNotFound);
    // A bundle that is already recorded must not be written again. The source was moved away
    // above, but a mere file error would not pass for this one, since std::system_error is a
    // runtime_error and not a logic_error.
    EXPECT_THROW(fileSystem->WriteCacheBundleFile(bundle, source), std::logic_error);
}

TEST_F(CacheFileSystemTest, RecordReadsTwelveBytesWhateverTheFileHolds) {
    const std::string path = _dir.File("__info");
    // This CRC has its top bit set and four different bytes, so a mistake in sign or byte order
    // would show.
    auto bytes = Info(0xDEADBEEFu, 77);
    bytes.push_back(9);  // a longer file: the rest is ignored
    WriteFile(path, bytes);
    uint32_t crc = 0;
    int64_t size = 0;
    DefaultCacheFileSystem::ReadBundleInfoFile(path, crc, size);
    EXPECT_EQ(crc, 0xDEADBEEFu);
    EXPECT_EQ(size, 77);

    // Eight bytes hold the CRC but only half of the size. The failure is reported by the exception
    // alone: size still holds the 77 of the read before, so it must not be used after a throw.
    WriteFile(path, std::vector<uint8_t>(8, 1));
    EXPECT_THROW(DefaultCacheFileSystem::ReadBundleInfoFile(path, crc, size), std::out_of_range) << "short record";
    EXPECT_EQ(size, 77) << "a failed read leaves the outputs alone";
    // A missing file raises another type than a short one, and neither derives from the other. A
    // caller that treats both alike has to catch both, or std::exception.
    EXPECT_THROW(DefaultCacheFileSystem::ReadBundleInfoFile(_dir.File("none"), crc, size), std::system_error);

    // A sparse 3 GiB record costs twelve bytes of reading, not three gigabytes.
    WriteFile(path, Info(5, 6));
    // Growing the file keeps its first twelve bytes and adds zeros that take no disk blocks. 3 GiB
    // does not fit into a signed 32-bit int, hence the int64_t.
    fs::resize_file(path, int64_t{3} << 30);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    DefaultCacheFileSystem::ReadBundleInfoFile(path, crc, size);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_EQ(size, 6);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KiB of peak memory";
}

TEST_F(CacheFileSystemTest, ACopyOfTheWrongSizeIsNotCached) {
    const auto fileSystem = Create();
    const auto bundle = Bundle(Hash(1), Content(100, 1));
    const std::string source = _dir.File("download");
    // The bundle declares 100 bytes and the file has 60, as after a transfer that was cut short.
    WriteFile(source, Content(60, 1));
    // The __info file is written only for data of the right size. Verification rejects a folder
    // without it at each level, with -5, and the start-up then deletes the folder.
    EXPECT_FALSE(fileSystem->WriteCacheBundleFile(bundle, source));
    EXPECT_FALSE(fileSystem->Exists(bundle));
    EXPECT_FALSE(Exists(BundleFolder(Hash(1)) + "/__info")) << "no record: the next start-up removes the folder";
}

TEST_F(CacheFileSystemTest, RecordsAreKeptOnceAndDeletedWithTheirFolder) {
    const auto fileSystem = Create();
    const std::string hash = Hash(1);
    WriteCached(hash, Content(10, 2));
    // The CRC of 1 need not fit the content: RecordBundleFile takes the record as given and does
    // not verify the files.
    const RecordFileElement record(BundleFolder(hash) + "/__info", BundleFolder(hash) + "/__data", 1, 10);
    EXPECT_TRUE(fileSystem->RecordBundleFile(hash, record));
    // A GUID can be taken once. The second record gives false and an error in the log, and the
    // list below still has one entry.
    EXPECT_FALSE(fileSystem->RecordBundleFile(hash, RecordFileElement("x", "y", 2, 3)));
    EXPECT_TRUE(Log().Contains(LogType::Error, "DefaultCacheFileSystem has element : " + hash));
    EXPECT_EQ(fileSystem->GetAllCachedBundleGUIDs(), std::vector<std::string>{hash});

    EXPECT_FALSE(fileSystem->DeleteCacheBundleFile(Hash(2))) << "unknown GUID";
    EXPECT_TRUE(fileSystem->DeleteCacheBundleFile(hash));
    EXPECT_FALSE(Exists(BundleFolder(hash)));
    EXPECT_EQ(fileSystem->FileCount(), 0);
    // A folder that vanished: false, and the record is gone all the same.
    ASSERT_TRUE(fileSystem->RecordBundleFile(hash, record));
    EXPECT_FALSE(fileSystem->DeleteCacheBundleFile(hash));
    EXPECT_FALSE(fileSystem->IsRecordBundleFile(hash));
}

TEST_F(CacheFileSystemTest, NamesFromTheManifestNeverLeaveTheCacheRoot) {
    // With the switch on, the extension of the bundle's name becomes part of the data path, so it
    // has to pass a check just as the hash does.
    const auto fileSystem = Create({{Define::APPEND_FILE_EXTENSION, true}});
    const std::string source = _dir.File("download");
    WriteFile(source, Content(10, 3));
    struct Case {
        std::string hash;
        std::string name;
        const char* why;
    };
    // In the last case the hash is valid and the extension is not; in the others it is the hash
    // that is refused. The NUL case passes a length of 5 because a plain literal would end at the
    // NUL, leaving the valid hash "ab".
    const std::vector<Case> cases = {
        {"../../../../escape", "b.bundle", "parent segments"},
        {"ab/../../../escape", "b.bundle", "a slash inside the hash"},
        {"/tmp/escape0", "b.bundle", "absolute"},
        {"ABCDEF0123", "b.bundle", "uppercase is not the hash form"},
        {"abcdefg123", "b.bundle", "not hex"},
        {std::string("ab\0cd", 5), "b.bundle", "NUL"},
        {"ab\\..\\..", "b.bundle", "backslash"},
        {"a", "b.bundle", "too short for a prefix folder"},
        {"", "b.bundle", "empty"},
        {"abcdef0123", "b.x\\..\\..\\..\\escape", "extension with backslashes"},
    };
    for (const auto& c : cases) {
        const auto bundle = Bundle(c.hash, Content(10, 3), c.name);
        EXPECT_EQ(fileSystem->GetBundleDataFilePath(bundle), "") << c.why;
        EXPECT_EQ(fileSystem->GetBundleFilePath(bundle), "") << c.why;
        // The info and temp paths contain no extension, so the last case, with its valid hash, is
        // left out of these two checks.
        if (c.name == "b.bundle") {
            EXPECT_EQ(fileSystem->GetBundleInfoFilePath(bundle), "") << c.why;
            EXPECT_EQ(fileSystem->GetTempFilePath(bundle), "") << c.why;
        }
        EXPECT_FALSE(fileSystem->WriteCacheBundleFile(bundle, source)) << c.why;
        EXPECT_FALSE(fileSystem->Exists(bundle)) << c.why;
    }
    // A record handed in directly goes through a check of the hash as well, so this way in cannot
    // register such a name either.
    EXPECT_FALSE(fileSystem->RecordBundleFile("../x", RecordFileElement("a", "b", 0, 0)));
    EXPECT_EQ(fileSystem->FileCount(), 0);
    EXPECT_TRUE(
        Log().Contains(LogType::Error, "DefaultCacheFileSystem : the file hash is not lowercase hex : ABCDEF0123"));
    // Nothing was written anywhere but the download itself.
    size_t files = 0;
    // The one file found is the download, so the refused writes neither created a file nor moved
    // the source away.
    for (const auto& entry : fs::recursive_directory_iterator(_dir.Path()))
        if (entry.is_regular_file()) ++files;
    EXPECT_EQ(files, 1u);
    EXPECT_FALSE(Exists("/tmp/escape0"));
    // The version becomes part of a file name, as in pkg_v1.hash for package pkg and version v1,
    // so it must not lead out of the folder either. A refused version gives an empty path, as a
    // refused hash does.
    EXPECT_EQ(fileSystem->GetCachePackageHashFilePath("../../x"), "") << "a version that leaves the folder";
    EXPECT_EQ(fileSystem->GetCachePackageHashFilePath("v1"), Root() + "/ManifestFiles/pkg_v1.hash");
}

TEST_F(CacheFileSystemTest, MissingServicesBadModesAndUnknownTypesFailWithAClearText) {
    const auto fileSystem = Create();
    auto bundle = Bundle(Hash(1), Content(1, 1));
    const auto download = fileSystem->DownloadFileAsync(bundle, DownloadFileOptions(1));
    // No update is run: the operation already fails in its start.
    download->StartOperation();
    EXPECT_EQ(download->Status(), EOperationStatus::Failed) << "no remote services: nothing to download from";
    EXPECT_EQ(download->Error(), "The IRemoteServices is null !");
    // The name ends in a space. Mode names have to match exactly and are not trimmed, and the
    // error text repeats the name with its space.
    auto invalid = fileSystem->ClearCacheFilesAsync(nullptr, ClearCacheFilesOptions{"ClearAllBundleFiles ", {}});
    invalid->StartOperation();
    EXPECT_EQ(invalid->Error(), "Invalid clear mode : ClearAllBundleFiles ");

    // InitBundle gives the bundle its type from the manifest, so that call has to follow the
    // change for the load to see it.
    _manifest.BuildBundleType = EBuildBundleType::VirtualBundle;
    bundle.InitBundle(_manifest);
    auto load = fileSystem->LoadBundleFile(bundle);
    load->StartOperation();
    EXPECT_EQ(load->Error(), "DefaultCacheFileSystem not support load bundle type : " +
                                 std::to_string(static_cast<int32_t>(EBuildBundleType::VirtualBundle)));
}

}  // namespace
}  // namespace qel::test
