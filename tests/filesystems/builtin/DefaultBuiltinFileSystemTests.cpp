#include "core/filesystem/DownloadFileOptions.h"
#include "core/filesystem/FSDownloadFileOperation.h"
#include "core/filesystem/FSLoadBundleOperation.h"
#include "core/manifest/PackageBundle.h"
#include "filesystems/builtin/DefaultBuiltinFileSystem.h"
#include "filesystems/bundle/AssetBundleResult.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"
#include "filesystems/cache/DownloadCenterOperation.h"
#include "tests/filesystems/builtin/BuiltinFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace qel::test {
namespace {

using Define = FileSystemParametersDefine;
using engine::LogType;

class DefaultBuiltinFileSystemTest : public BuiltinFixture {
public:
    size_t Logged(LogType type, const std::string& text) {
        const auto& entries = Log().Entries();
        return static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [&](const auto& entry) {
            return entry.Type == type && entry.Message == text;
        }));
    }
};

TEST_F(DefaultBuiltinFileSystemTest, ParametersAndRootsReachTheUnpackFileSystem) {
    auto fileSystem = Create({{Define::FILE_VERIFY_MAX_CONCURRENCY, 0},
                              {Define::REMOTE_SERVICES, std::any()},
                              {Define::APPEND_FILE_EXTENSION, true}});
    ASSERT_TRUE(fileSystem);
    EXPECT_EQ(fileSystem->FileVerifyMaxConcurrency(), 1) << "below 1 becomes 1";
    EXPECT_EQ(Logged(LogType::Warning, "Invalid parameter : REMOTE_SERVICES"), 1u) << "the built-in reads no remote";
    EXPECT_EQ(fileSystem->FileRoot(), _dir.File("streaming") + "/qel/pkg") << "empty root: the default";

    auto unpack = std::dynamic_pointer_cast<DefaultCacheFileSystem>(fileSystem->UnpackFileSystem());
    ASSERT_TRUE(unpack);
    EXPECT_EQ(unpack->FileVerifyMaxConcurrency(), 1);
    EXPECT_TRUE(unpack->AppendFileExtension());
    EXPECT_TRUE(unpack->RemoteServices()) << "its remote is the built-in folder";
    EXPECT_EQ(unpack->RemoteServices()->GetRemoteMainURL("x.bundle"), "jar:file://" + BuiltinRoot() + "/x.bundle");
    EXPECT_EQ(unpack->RemoteServices()->GetRemoteFallbackURL("x.bundle"),
              unpack->RemoteServices()->GetRemoteMainURL("x.bundle"));
    EXPECT_EQ(unpack->FileRoot(), CacheRoot()) << "the cache's package folder";
    EXPECT_EQ(unpack->GetCacheBundleFilesRoot(), CacheRoot() + "/UnpackBundleFiles");
    EXPECT_EQ(unpack->GetCacheManifestFilesRoot(), CacheRoot() + "/UnpackManifestFiles");
    EXPECT_EQ(unpack->GetTempFilesRoot(), CacheRoot() + "/UnpackTempFiles");

    auto given = FileSystemParameters::CreateDefaultBuiltinFileSystemParameters(nullptr, _dir.File("given"));
    EXPECT_EQ(given.CreateFileSystem("pkg")->FileRoot(), _dir.File("given")) << "a given root is used as it is";
}

TEST_F(DefaultBuiltinFileSystemTest, TheCatalogDecidesWhatItOwns) {
    const auto manifest = Manifest();
    const auto& plain = manifest->BundleList[0];
    const auto& unlisted = manifest->BundleList[1];
    const auto& encrypted = manifest->BundleList[2];
    WriteCatalog("pkg", {{plain.FileHash, plain.FileName()},
                         {encrypted.FileHash, encrypted.FileName()},
                         {plain.FileHash, "second.bundle"}});  // a duplicate: logged, the first kept
    auto fileSystem = Create();
    EXPECT_FALSE(fileSystem->OwnsBundle(plain)) << "nothing is owned before the start-up";
    const auto start = Run(fileSystem->InitializeFileSystemAsync());
    ASSERT_EQ(start->Status(), EOperationStatus::Succeeded) << start->Error();
    EXPECT_EQ(fileSystem->FileCount(), 2);
    EXPECT_EQ(Logged(LogType::Error, "DefaultBuiltinFileSystem has element : " + plain.FileHash), 1u);

    // A plain bundle it lists is used in place; its bytes cannot be read there.
    EXPECT_TRUE(fileSystem->OwnsBundle(plain));
    EXPECT_TRUE(fileSystem->Exists(plain));
    EXPECT_FALSE(fileSystem->NeedUnpack(plain));
    EXPECT_EQ(fileSystem->GetBundleFilePath(plain), BuiltinRoot() + "/" + plain.FileName());
    EXPECT_TRUE(fileSystem->ReadBundleFileData(plain).empty());
    EXPECT_TRUE(fileSystem->ReadBundleFileText(plain).empty());
    EXPECT_EQ(Logged(LogType::Error, "Android platform not support read builtin bundle file data !"), 1u);
    EXPECT_EQ(Logged(LogType::Error, "Android platform not support read builtin bundle file text !"), 1u);

    // An encrypted bundle it lists is served from the unpack area.
    EXPECT_TRUE(fileSystem->NeedUnpack(encrypted));
    EXPECT_EQ(
        fileSystem->GetBundleFilePath(encrypted),
        CacheRoot() + "/UnpackBundleFiles/" + encrypted.FileHash.substr(0, 2) + "/" + encrypted.FileHash + "/__data");

    // Not listed: not its own, and nothing logged for it.
    const size_t before = Log().Entries().size();
    EXPECT_FALSE(fileSystem->OwnsBundle(unlisted));
    EXPECT_FALSE(fileSystem->Exists(unlisted));
    EXPECT_FALSE(fileSystem->NeedUnpack(unlisted));
    EXPECT_TRUE(fileSystem->ReadBundleFileData(unlisted).empty());
    EXPECT_EQ(Log().Entries().size(), before);
    EXPECT_FALSE(fileSystem->NeedDownload(plain));
    EXPECT_FALSE(fileSystem->NeedImport(plain));
}

TEST_F(DefaultBuiltinFileSystemTest, StartUpFailuresLeaveNoRecord) {
    const auto manifest = Manifest();
    const auto& plain = manifest->BundleList[0];
    struct Case {
        const char* what;
        std::vector<DefaultBuiltinFileCatalog::CatalogFileEntry> entries;
        std::string packageName;
        std::string error;  // a prefix of the start-up's error
    };
    const std::vector<Case> cases = {
        // Exact comparison: the case of a letter counts.
        {"another package",
         {{plain.FileHash, plain.FileName()}},
         "Pkg",
         "Catalog file package name Pkg cannot match the file system package name pkg"},
        {"a file name that leaves the folder",
         {{plain.FileHash, plain.FileName()}, {"bb", "../../evil.bundle"}},
         "pkg",
         "Failed to load catalog file : the file name would leave the builtin folder : ../../evil.bundle"},
        {"an absolute file name",
         {{"bb", "/etc/passwd"}},
         "pkg",
         "Failed to load catalog file : the file name would leave the builtin folder : /etc/passwd"},
    };
    for (const auto& c : cases) {
        WriteCatalog(c.packageName, c.entries);
        auto fileSystem = Create();
        const auto start = Run(fileSystem->InitializeFileSystemAsync());
        EXPECT_EQ(start->Status(), EOperationStatus::Failed) << c.what;
        EXPECT_EQ(start->Error().rfind(c.error, 0), 0u) << c.what << ": " << start->Error();
        EXPECT_EQ(fileSystem->FileCount(), 0) << c.what;
        EXPECT_FALSE(fileSystem->OwnsBundle(plain)) << c.what;
        fileSystem->OnDestroy();
    }

    // No catalog at all: the file URL request reports the missing file.
    std::filesystem::remove(BuiltinRoot() + "/BuildinCatalog.bytes");
    auto missing = Create();
    const auto start = Run(missing->InitializeFileSystemAsync());
    EXPECT_EQ(start->Status(), EOperationStatus::Failed);
    EXPECT_FALSE(start->Error().empty());
    missing->OnDestroy();
}

TEST_F(DefaultBuiltinFileSystemTest, WithoutTheCatalogEveryBundleIsOwned) {
    const auto manifest = Manifest();
    auto fileSystem = Create({{Define::DISABLE_CATALOG_FILE, true}});
    const auto start = Run(fileSystem->InitializeFileSystemAsync());
    ASSERT_EQ(start->Status(), EOperationStatus::Succeeded) << start->Error() << " (no catalog file exists)";
    EXPECT_EQ(fileSystem->FileCount(), 0);
    for (const auto& bundle : manifest->BundleList) {
        EXPECT_TRUE(fileSystem->OwnsBundle(bundle)) << bundle.BundleName;
        EXPECT_TRUE(fileSystem->Exists(bundle)) << bundle.BundleName;
    }
    fileSystem->OnDestroy();
}

// A bundle file name that would lead out of the built-in root (the
// manifest reader refuses such names; a bundle record made otherwise must
// not get past the path helper either): refused, and nothing there is read.
TEST_F(DefaultBuiltinFileSystemTest, ABundleFileNameOutsideTheRootIsRefused) {
    auto draft = Draft({}, {});
    draft->OutputNameStyle = EOutputNameStyle::BundleName;
    PackageBundle bundle = Bundle("../outside.bundle", std::string(32, 'a'));
    bundle.InitBundle(*draft);
    WriteEngineBundle(bundle);  // streaming/qel/outside.bundle exists and must stay unread
    auto fileSystem = Create({{Define::DISABLE_CATALOG_FILE, true}});
    EXPECT_EQ(fileSystem->GetBundleFilePath(bundle), "");
    EXPECT_EQ(Logged(LogType::Error,
                     "DefaultBuiltinFileSystem : the file name would leave the builtin folder : ../outside.bundle"),
              1u);
    const auto load = Run(fileSystem->LoadBundleFile(bundle));
    EXPECT_EQ(load->Status(), EOperationStatus::Failed);
    EXPECT_EQ(load->Error(), "Failed to load builtin asset bundle file : ../outside.bundle");
    const auto unpack = Run(fileSystem->DownloadFileAsync(bundle, DownloadFileOptions(0)));
    EXPECT_EQ(unpack->Error(), "Failed to unpack builtin bundle file : ../outside.bundle");
    EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty());
    fileSystem->OnDestroy();
}

TEST_F(DefaultBuiltinFileSystemTest, VersionHashAndManifestAreReadFromTheBuiltinFolder) {
    WriteBuiltinVersion("v1", "v1\n");
    auto fileSystem = Create();
    const auto version = Run(fileSystem->RequestPackageVersionAsync(true, 1));
    ASSERT_EQ(version->Status(), EOperationStatus::Succeeded) << version->Error();
    EXPECT_EQ(version->PackageVersion, "v1") << "trimmed: the version names files next";

    const auto manifest = Run(fileSystem->LoadPackageManifestAsync("v1", 1));
    ASSERT_EQ(manifest->Status(), EOperationStatus::Succeeded) << manifest->Error();
    EXPECT_EQ(manifest->Manifest->PackageVersion, "v1");
    EXPECT_EQ(manifest->Manifest->BundleList.size(), 3u);

    struct Case {
        const char* what;
        std::string file;
        std::string content;
        std::string error;
        bool version;  // the version request, else the manifest load
    };
    const std::vector<Case> cases = {
        {"an empty version file", "pkg.version", "", "Builtin package version file content is empty !", true},
        {"a version that would name a path", "pkg.version", "../v1", "Invalid builtin package version : ../v1", true},
        {"an empty hash file", "pkg_v1.hash", "", "Builtin package hash file content is empty !", false},
        {"a hash of other bytes", "pkg_v1.hash", std::string(32, '0'),
         "Failed to verify builtin package manifest file !", false},
    };
    for (const auto& c : cases) {
        WriteBuiltinVersion("v1");
        WriteText(BuiltinRoot() + "/" + c.file, c.content);
        std::shared_ptr<AsyncOperationBase> op;
        if (c.version) op = Run(fileSystem->RequestPackageVersionAsync(false, 1));
        else op = Run(fileSystem->LoadPackageManifestAsync("v1", 1));
        EXPECT_EQ(op->Status(), EOperationStatus::Failed) << c.what;
        EXPECT_EQ(op->Error(), c.error) << c.what;
    }

    // Missing files are fetched by file URL; a missing file fails with the request's error.
    std::filesystem::remove(BuiltinRoot() + "/pkg.version");
    const auto missing = Run(fileSystem->RequestPackageVersionAsync(false, 1));
    EXPECT_EQ(missing->Status(), EOperationStatus::Failed);
    EXPECT_FALSE(missing->Error().empty());
}

TEST_F(DefaultBuiltinFileSystemTest, BundleLoadsOfEveryKind) {
    const auto manifest = Manifest();
    const auto& plain = manifest->BundleList[0];
    WriteEngineBundle(plain);
    auto fileSystem = Create({{Define::DISABLE_CATALOG_FILE, true}});

    const auto load = Run(fileSystem->LoadBundleFile(plain));
    ASSERT_EQ(load->Status(), EOperationStatus::Succeeded) << load->Error();
    EXPECT_EQ(load->DownloadProgress, 1.0f);
    EXPECT_EQ(load->DownloadedBytes, plain.FileSize);
    auto result = std::dynamic_pointer_cast<AssetBundleResult>(load->Result);
    ASSERT_TRUE(result && result->Bundle());
    result->UnloadBundleFile();

    // Owned encrypted bundles go to the unpack file system, which, never started here, has no download center.
    EXPECT_EQ(Run(fileSystem->LoadBundleFile(manifest->BundleList[2]))->Error(),
              "The cache file system has no download center ! Can not download bundle : enc.bundle");

    auto draft = Draft({Asset("Assets/a.prefab", 0)}, {Bundle("a.bundle", std::string(32, 'a'))});
    draft->BuildBundleType = EBuildBundleType::VirtualBundle;
    const auto virtualManifest = Build(*draft);
    EXPECT_EQ(Run(fileSystem->LoadBundleFile(virtualManifest->BundleList[0]))->Error(),
              "DefaultBuiltinFileSystem not support load bundle type : 1");

    // A raw file the catalog does not list is never loaded in place.
    auto listed = Create();
    const auto rawManifest = Manifest(EBuildBundleType::RawBundle);
    const auto& raw = rawManifest->BundleList[0];
    const auto rawLoad = Run(listed->LoadBundleFile(raw));
    EXPECT_EQ(rawLoad->Error(),
              "Can not load android builtin raw bundle file : " + BuiltinRoot() + "/" + raw.FileName());
    EXPECT_EQ(Logged(LogType::Error, rawLoad->Error()), 1u);
    fileSystem->OnDestroy();
    listed->OnDestroy();
}

// Waited on before its first update the load is synchronous and quiet;
// once the asynchronous load began, the wait warns once and takes the bundle.
TEST_F(DefaultBuiltinFileSystemTest, SynchronousWaitsOnABundleLoad) {
    const auto manifest = Manifest();
    const auto& plain = manifest->BundleList[0];
    WriteEngineBundle(plain);
    auto fileSystem = Create({{Define::DISABLE_CATALOG_FILE, true}});
    const std::string warning = "Suspend the main thread to load native bundle.";

    for (const bool began : {false, true}) {
        auto load = fileSystem->LoadBundleFile(plain);
        OperationSystem::StartOperation("pkg", load);
        if (began) QelAssets::Update();  // the asynchronous request is out
        load->WaitForAsyncComplete();
        ASSERT_EQ(load->Status(), EOperationStatus::Succeeded) << load->Error();
        ASSERT_TRUE(std::dynamic_pointer_cast<AssetBundleResult>(load->Result)->Bundle());
        EXPECT_EQ(Logged(LogType::Warning, warning), began ? 1u : 0u) << (began ? "after" : "before") << " the start";
        load->Result->UnloadBundleFile();
    }
    fileSystem->OnDestroy();
}

// A decryption service that opens a stream and hands back no bundle, or
// (Pending) a request of the plain file that is still running.
class FailingDecryption : public IDecryptionServices {
public:
    std::weak_ptr<std::istream> Stream;
    bool Pending = false;
    DecryptResult Open(const DecryptFileInfo& info) {
        auto stream = std::make_shared<std::istringstream>("not a bundle");
        Stream = stream;
        if (Pending) return DecryptResult{nullptr, engine::AssetBundle::LoadFromFileAsync(info.FileLoadPath), stream};
        return DecryptResult{nullptr, nullptr, stream};
    }
    DecryptResult LoadAssetBundle(const DecryptFileInfo& info) override { return Open(info); }
    DecryptResult LoadAssetBundleAsync(const DecryptFileInfo& info) override { return Open(info); }
    DecryptResult LoadAssetBundleFallback(const DecryptFileInfo& info) override { return Open(info); }
    std::vector<uint8_t> ReadFileData(const DecryptFileInfo&) override { return {}; }
    std::string ReadFileText(const DecryptFileInfo&) override { return {}; }
};

TEST_F(DefaultBuiltinFileSystemTest, AFailedEncryptedLoadClosesItsStream) {
    auto manifest = Manifest();
    // An encrypted plain bundle that the catalog does not list is loaded in place.
    const auto& encrypted = manifest->BundleList[2];
    auto noServices = Create();
    const auto refused = Run(noServices->LoadBundleFile(encrypted));
    EXPECT_EQ(refused->Error(), "The IDecryptionServices is null !");
    EXPECT_EQ(Logged(LogType::Error, "The IDecryptionServices is null !"), 1u);

    auto decryption = std::make_shared<FailingDecryption>();
    auto p = FileSystemParameters::CreateDefaultBuiltinFileSystemParameters(decryption);
    auto fileSystem = p.CreateFileSystem("pkg");
    for (const bool wait : {false, true}) {
        auto load = fileSystem->LoadBundleFile(encrypted);
        OperationSystem::StartOperation("pkg", load);
        if (wait) load->WaitForAsyncComplete();
        else EXPECT_TRUE(WaitUntil([&] { return load->IsDone(); }, [] { Frame(); }));
        EXPECT_EQ(load->Error(), "Failed to load encrypted builtin asset bundle file : enc.bundle");
        EXPECT_TRUE(decryption->Stream.expired()) << "the stream is closed with the failed load";
    }

    // Aborted while the engine request runs: the stream is closed too.
    WriteEngineBundle(encrypted);
    decryption->Pending = true;
    auto aborted = fileSystem->LoadBundleFile(encrypted);
    OperationSystem::StartOperation("pkg", aborted);
    QelAssets::Update();
    ASSERT_FALSE(decryption->Stream.expired()) << "the load holds its stream while it runs";
    aborted->AbortOperation();
    EXPECT_TRUE(decryption->Stream.expired()) << "the stream is closed with the aborted load";
    noServices->OnDestroy();
    fileSystem->OnDestroy();
}

// Re-initialising a package destroys its file systems: the unpack file
// system must go with the built-in one, whether its start-up succeeded or not.
TEST_F(DefaultBuiltinFileSystemTest, DestroyReachesTheUnpackFileSystem) {
    const auto manifest = Manifest();
    for (const char* packageName : {"pkg", "other"}) {  // "other": the catalog check fails the start-up
        WriteCatalog(packageName, {{manifest->BundleList[0].FileHash, manifest->BundleList[0].FileName()}});
        auto fileSystem = Create();
        const auto start = Run(fileSystem->InitializeFileSystemAsync());
        EXPECT_EQ(start->Status(),
                  std::string(packageName) == "pkg" ? EOperationStatus::Succeeded : EOperationStatus::Failed);
        auto unpack = std::dynamic_pointer_cast<DefaultCacheFileSystem>(fileSystem->UnpackFileSystem());
        ASSERT_TRUE(unpack->DownloadCenter()) << "the unpack start-up scheduled its download centre";
        const std::weak_ptr<AsyncOperationBase> center = unpack->DownloadCenter();
        fileSystem->OnDestroy();
        EXPECT_TRUE(unpack->IsDestroyed()) << packageName;
        EXPECT_FALSE(unpack->DownloadCenter()) << packageName;
        QelAssets::Update();
        EXPECT_TRUE(center.expired() || center.lock()->IsDone()) << packageName << ": the centre no longer runs";
    }
}

}  // namespace
}  // namespace qel::test
