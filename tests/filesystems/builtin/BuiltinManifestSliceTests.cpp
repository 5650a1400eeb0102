// The built-in manifest read under a short time slice: the hash check and
// the parse are spread over many frames and must end as the one-call read
// does, with the same manifest or the same error.

#include "core/filesystem/FSLoadPackageManifestOperation.h"
#include "tests/filesystems/builtin/BuiltinFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::test {
namespace {

class BuiltinManifestSliceTest : public BuiltinFixture {
protected:
    // Writes version "v1" of `draft` with `hash` (its MD5 when empty) and loads it through the file system.
    std::shared_ptr<FSLoadPackageManifestOperation> Load(const std::vector<uint8_t>& bytes, const std::string& hash) {
        WriteText(BuiltinRoot() + "/pkg_v1.hash", hash.empty() ? HashUtility::BytesMD5(bytes) : hash);
        WriteBytes(BuiltinRoot() + "/pkg_v1.bytes", bytes);
        auto fileSystem = Create({{FileSystemParametersDefine::DISABLE_CATALOG_FILE, true}});
        _fileSystems.push_back(fileSystem);
        OperationSystem::SetMaxTimeSlice(1);  // shorter than the hash or the parse of this manifest
        return Run(fileSystem->LoadPackageManifestAsync("v1", 60));
    }
    void TearDown() override {
        for (const auto& fileSystem : _fileSystems) fileSystem->OnDestroy();
        BuiltinFixture::TearDown();
    }

    static std::shared_ptr<PackageManifest> Large() {
        auto draft = Generated(6000, 300);  // about 600 KB: several pieces of the hash check
        draft->PackageName = "pkg";
        draft->PackageVersion = "v1";
        return draft;
    }

    std::vector<std::shared_ptr<DefaultBuiltinFileSystem>> _fileSystems;
};

TEST_F(BuiltinManifestSliceTest, ASpreadReadGivesTheManifestOfTheOneCallRead) {
    const std::vector<uint8_t> bytes = Encode(*Large());
    const auto expected = ManifestTools::DeserializeFromBinary(bytes, nullptr);
    ASSERT_NE(expected, nullptr);

    for (const std::string& hash : {HashUtility::BytesMD5(bytes), HashUtility::BytesCRC32(bytes)}) {
        const auto load = Load(bytes, hash);
        ASSERT_EQ(load->Status(), EOperationStatus::Succeeded) << hash << ": " << load->Error();
        const auto& manifest = load->Manifest;
        ASSERT_NE(manifest, nullptr);
        ASSERT_EQ(manifest->AssetList.size(), expected->AssetList.size());
        ASSERT_EQ(manifest->BundleList.size(), expected->BundleList.size());
        for (size_t i = 0; i < manifest->AssetList.size(); i += 997) {
            EXPECT_EQ(manifest->AssetList[i].AssetPath, expected->AssetList[i].AssetPath);
            EXPECT_EQ(manifest->GetMainPackageBundle(manifest->AssetList[i]).BundleName,
                      expected->GetMainPackageBundle(expected->AssetList[i]).BundleName);
        }
        for (size_t b = 0; b < manifest->BundleList.size(); b += 37) {
            EXPECT_EQ(manifest->BundleList[b].IncludeMainAssets().size(),
                      expected->BundleList[b].IncludeMainAssets().size())
                << "bundle " << b << " is linked to its assets";
            EXPECT_EQ(manifest->BundleList[b].ReferenceBundleIDs(), expected->BundleList[b].ReferenceBundleIDs());
        }
        EXPECT_EQ(manifest->TryMappingToAssetPath("item_5999"), "Assets/Res/item_5999.prefab");
    }
}

TEST_F(BuiltinManifestSliceTest, ASpreadReadFailsWithTheErrorsOfTheOneCallRead) {
    const std::vector<uint8_t> bytes = Encode(*Large());
    std::vector<uint8_t> lastByteChanged = bytes;
    lastByteChanged.back() ^= 1;
    auto badLink = Large();
    badLink->AssetList[5800].BundleID = 300;  // found only when linking, after every record
    const std::vector<uint8_t> badLinkBytes = Encode(*badLink);
    const std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 3);

    std::string linkError, cutError;
    ASSERT_EQ(ManifestTools::DeserializeFromBinary(badLinkBytes, nullptr, &linkError), nullptr);
    ASSERT_EQ(ManifestTools::DeserializeFromBinary(cut, nullptr, &cutError), nullptr);

    const struct {
        std::vector<uint8_t> bytes;
        std::string hash;
        std::string error;
        const char* why;
    } cases[] = {
        {lastByteChanged, HashUtility::BytesMD5(bytes), "Failed to verify builtin package manifest file !",
         "the last piece of the hash differs"},
        {lastByteChanged, HashUtility::BytesCRC32(bytes), "Failed to verify builtin package manifest file !",
         "the same with a CRC-32 hash"},
        {badLinkBytes, "", linkError, "a bundle ID out of range"},
        {cut, "", cutError, "a file cut off in the last record"},
    };
    for (const auto& c : cases) {
        const auto load = Load(c.bytes, c.hash);
        EXPECT_EQ(load->Status(), EOperationStatus::Failed) << c.why;
        EXPECT_EQ(load->Error(), c.error) << c.why;
        EXPECT_EQ(load->Manifest, nullptr) << c.why;
    }
}

}  // namespace
}  // namespace qel::test
