// End-to-end unpacking of built-in files through the unpack file system's
// download centre (file URL of the built-in file, local downloader,
// verification, record write). Kept out of the build until the cache's
// DownloadFileAsync, WriteCacheBundleFile path and LoadBundleFile land;
// then rename to .cpp.

#include "core/filesystem/DownloadFileOptions.h"
#include "core/filesystem/FSDownloadFileOperation.h"
#include "core/filesystem/FSLoadBundleOperation.h"
#include "core/manifest/PackageBundle.h"
#include "filesystems/bundle/AssetBundleResult.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"
#include "tests/filesystems/builtin/BuiltinFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qel::test {
namespace {

using Define = FileSystemParametersDefine;
namespace fs = std::filesystem;

class BuiltinUnpackTest : public BuiltinFixture {
public:
    // A manifest of one bundle of that type whose size and CRC are those of content.
    std::shared_ptr<const PackageManifest> OneBundle(EBuildBundleType type, const std::vector<uint8_t>& content,
                                                     bool encrypted = false) {
        auto bundle = Bundle("one.bundle", std::string(32, 'e'));
        bundle.FileSize = static_cast<int64_t>(content.size());
        bundle.FileCRC = HashUtility::BytesCRC32Value(content);
        bundle.Encrypted = encrypted;
        auto draft = Draft({Asset("Assets/one.prefab", 0)}, {std::move(bundle)});
        draft->PackageName = "pkg";
        draft->BuildBundleType = type;
        return Build(*draft);
    }
    std::shared_ptr<DefaultBuiltinFileSystem> Started(const PackageBundle& bundle,
                                                      std::shared_ptr<IDecryptionServices> decryption = nullptr) {
        WriteCatalog("pkg", {{bundle.FileHash, bundle.FileName()}});
        auto p = FileSystemParameters::CreateDefaultBuiltinFileSystemParameters(std::move(decryption));
        auto fileSystem = std::dynamic_pointer_cast<DefaultBuiltinFileSystem>(p.CreateFileSystem("pkg"));
        const auto start = Run(fileSystem->InitializeFileSystemAsync());
        EXPECT_EQ(start->Status(), EOperationStatus::Succeeded) << start->Error();
        return fileSystem;
    }
    static std::string UnpackedPath(const PackageBundle& bundle) {
        return CacheRoot() + "/UnpackBundleFiles/" + bundle.FileHash.substr(0, 2) + "/" + bundle.FileHash + "/__data";
    }
};

// The unpacker's way: DownloadFileAsync with the import path set to the built-in file.
TEST_F(BuiltinUnpackTest, ARawBundleIsUnpackedByDownloadAndServedFromTheCopy) {
    const std::vector<uint8_t> content = {'r', 'a', 'w', 0, 1, 2, 3};
    const auto manifest = OneBundle(EBuildBundleType::RawBundle, content);
    const auto& bundle = manifest->BundleList[0];
    WriteBytes(BuiltinRoot() + "/" + bundle.FileName(), content);
    auto fileSystem = Started(bundle);
    ASSERT_TRUE(fileSystem->NeedUnpack(bundle));

    DownloadFileOptions options(0);
    options.ImportFilePath = "/somewhere/else";  // replaced by the built-in path
    const auto download = Run(fileSystem->DownloadFileAsync(bundle, options));
    ASSERT_EQ(download->Status(), EOperationStatus::Succeeded) << download->Error();
    EXPECT_FALSE(fileSystem->NeedUnpack(bundle));
    EXPECT_EQ(fileSystem->GetBundleFilePath(bundle), UnpackedPath(bundle));
    EXPECT_EQ(ReadBytes(UnpackedPath(bundle)), content);
    EXPECT_EQ(fileSystem->ReadBundleFileData(bundle), content);
    fileSystem->OnDestroy();

    // The next start finds the copy through the unpack file system's own scan.
    auto again = Started(bundle);
    EXPECT_FALSE(again->NeedUnpack(bundle));
    again->OnDestroy();
}

// The loader's way: a load before the unpack copies the file on demand with
// the URLs of the local remote services.
TEST_F(BuiltinUnpackTest, ARawBundleIsUnpackedOnDemandWhenLoaded) {
    const std::vector<uint8_t> content = {'o', 'n', 'd', 'e', 'm', 'a', 'n', 'd'};
    const auto manifest = OneBundle(EBuildBundleType::RawBundle, content);
    const auto& bundle = manifest->BundleList[0];
    WriteBytes(BuiltinRoot() + "/" + bundle.FileName(), content);
    auto fileSystem = Started(bundle);
    const auto load = Run(fileSystem->LoadBundleFile(bundle));
    ASSERT_EQ(load->Status(), EOperationStatus::Succeeded) << load->Error();
    ASSERT_TRUE(load->Result);
    EXPECT_EQ(load->Result->ReadBundleFileData(), content);
    EXPECT_EQ(ReadBytes(UnpackedPath(bundle)), content);
    load->Result->UnloadBundleFile();
    fileSystem->OnDestroy();
}

// Opens the encrypted bundle at the path it is given (here plain content).
class PathDecryption : public IDecryptionServices {
public:
    std::string LastPath;
    DecryptResult LoadAssetBundle(const DecryptFileInfo& info) override {
        LastPath = info.FileLoadPath;
        return DecryptResult{engine::AssetBundle::LoadFromFile(info.FileLoadPath), nullptr, nullptr};
    }
    DecryptResult LoadAssetBundleAsync(const DecryptFileInfo& info) override {
        LastPath = info.FileLoadPath;
        return DecryptResult{nullptr, engine::AssetBundle::LoadFromFileAsync(info.FileLoadPath), nullptr};
    }
    DecryptResult LoadAssetBundleFallback(const DecryptFileInfo& info) override { return LoadAssetBundle(info); }
    std::vector<uint8_t> ReadFileData(const DecryptFileInfo&) override { return {}; }
    std::string ReadFileText(const DecryptFileInfo&) override { return {}; }
};

TEST_F(BuiltinUnpackTest, AnEncryptedBundleIsUnpackedAndOpenedFromTheCopy) {
    engine::BundleContainerWriter writer;
    writer.AddObject("Assets/one.prefab", engine::TypeOf<engine::GameObject>()->FullName(), "");
    const std::vector<uint8_t> content = writer.Build();
    const auto manifest = OneBundle(EBuildBundleType::AssetBundle, content, true);
    const auto& bundle = manifest->BundleList[0];
    WriteBytes(BuiltinRoot() + "/" + bundle.FileName(), content);
    auto decryption = std::make_shared<PathDecryption>();
    auto fileSystem = Started(bundle, decryption);
    ASSERT_TRUE(fileSystem->NeedUnpack(bundle));
    const auto load = Run(fileSystem->LoadBundleFile(bundle));
    ASSERT_EQ(load->Status(), EOperationStatus::Succeeded) << load->Error();
    EXPECT_EQ(decryption->LastPath, UnpackedPath(bundle)) << "opened from the unpacked copy, not in place";
    EXPECT_TRUE(std::dynamic_pointer_cast<AssetBundleResult>(load->Result)->Bundle());
    load->Result->UnloadBundleFile();
    fileSystem->OnDestroy();
}

// A built-in file that is not what the manifest says is not recorded.
TEST_F(BuiltinUnpackTest, ABuiltinFileThatFailsVerificationIsNotUnpacked) {
    const std::vector<uint8_t> content = {'g', 'o', 'o', 'd'};
    const auto manifest = OneBundle(EBuildBundleType::RawBundle, content);
    const auto& bundle = manifest->BundleList[0];
    WriteBytes(BuiltinRoot() + "/" + bundle.FileName(), {'b', 'a', 'd', '!', '!'});
    auto fileSystem = Started(bundle);
    const auto download = Run(fileSystem->DownloadFileAsync(bundle, DownloadFileOptions(3)));
    EXPECT_EQ(download->Status(), EOperationStatus::Failed);
    EXPECT_FALSE(download->Error().empty());
    EXPECT_TRUE(fileSystem->NeedUnpack(bundle));
    EXPECT_FALSE(fs::exists(UnpackedPath(bundle)));
    fileSystem->OnDestroy();
}

}  // namespace
}  // namespace qel::test
