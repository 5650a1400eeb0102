/*
 * Takes manifests through the writers and readers of ManifestTools, in binary and in JSON, and
 * checks that nothing is lost, that bad input gives an error text and that a failed write leaves
 * the target file as it was. Round trips start from Sample, go through bytes, text or a file in a
 * temporary folder, and many end in ExpectSameManifest, which compares fields and tries the
 * lookups. The playing state matters to the binary reader, which puts addresses in place of paths
 * when the manifest asks for it, so some tests turn it off before reading.
 */
#include "core/manifest/IManifestProcessServices.h"
#include "core/manifest/IManifestRestoreServices.h"
#include "core/manifest/ManifestTools.h"
#include "core/utility/FileUtility.h"
#include "core/utility/HashUtility.h"
#include "core/utility/NotImplemented.h"
#include "engine/runtime/Time.h"
#include "tests/core/manifest/ManifestFixtures.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qel::test {
namespace {

class ManifestToolsTest : public EngineFixture {};

// A reversible transformation of the whole image, as a game might encrypt it.
class XorServices : public IManifestProcessServices, public IManifestRestoreServices {
public:
    std::vector<uint8_t> ProcessManifest(std::span<const uint8_t> data) override { return Flip(data); }
    std::optional<std::vector<uint8_t>> RestoreManifest(std::span<const uint8_t> data) override { return Flip(data); }

private:
    // XOR with the same value undoes itself, so one function serves both directions: the first
    // byte of the sign, 0x51, is stored as 0x0B and comes back as 0x51.
    static std::vector<uint8_t> Flip(std::span<const uint8_t> data) {
        std::vector<uint8_t> out(data.begin(), data.end());
        for (auto& b : out) b ^= 0x5A;
        return out;
    }
};

// Fails after the manifest is encoded but before there is an image to store, which lets a test
// check that the target has not been touched by then.
class FailingProcess : public IManifestProcessServices {
public:
    std::vector<uint8_t> ProcessManifest(std::span<const uint8_t>) override { throw std::runtime_error("disk full"); }
};

// Covers the awkward values in one draft: an asset without an address while Addressable is on, a
// path with UTF-8 bytes beyond ASCII, a size beyond 32 bits and a CRC with all bits set.
// ExpectSameManifest has results for this draft written into it, so change the two together.
std::shared_ptr<PackageManifest> Sample() {
    auto draft =
        Draft({Asset("Assets/UI/a.png", 1, "icon_a", "0a", {"ui"}, {0}), Asset("Assets/UI/b.prefab", 0, "", "0b"),
               Asset("Assets/\xE5\x9C\xB0\xE5\x9B\xBE.asset", 1, "map", "0c", {"ui", "hd"})},
              {Bundle("ui/a.bundle", "00ff", {1}, {"ui"}), Bundle("ui/b.rawfile", "ab01")});
    draft->EnableAddressable = true;
    draft->SupportExtensionless = true;
    draft->IncludeAssetGUID = true;
    draft->OutputNameStyle = EOutputNameStyle::BundleName_HashName;
    draft->BundleList[1].Encrypted = true;
    draft->BundleList[1].FileSize = 5'000'000'000;  // beyond 32 bits
    draft->BundleList[1].NativeCRC = 0xFFFFFFFFu;
    return draft;
}

// Every stored field and derived value, and the lookups of each table.
void ExpectSameManifest(const PackageManifest& expected, const PackageManifest& actual) {
    EXPECT_EQ(actual.EnableAddressable, expected.EnableAddressable);
    EXPECT_EQ(actual.SupportExtensionless, expected.SupportExtensionless);
    EXPECT_EQ(actual.IncludeAssetGUID, expected.IncludeAssetGUID);
    EXPECT_EQ(actual.OutputNameStyle, expected.OutputNameStyle);
    EXPECT_EQ(actual.BuildBundleType, expected.BuildBundleType);
    EXPECT_EQ(actual.BuildPipeline, expected.BuildPipeline);
    EXPECT_EQ(actual.PackageName, expected.PackageName);
    EXPECT_EQ(actual.PackageVersion, expected.PackageVersion);
    EXPECT_EQ(actual.PackageNote, expected.PackageNote);
    // A failed ASSERT leaves just this helper, not the calling test. It is needed because the loop
    // indexes both lists with one counter.
    ASSERT_EQ(actual.AssetList.size(), expected.AssetList.size());
    for (size_t i = 0; i < expected.AssetList.size(); ++i) {
        const auto& e = expected.AssetList[i];
        const auto& a = actual.AssetList[i];
        EXPECT_EQ(a.Address, e.Address);
        EXPECT_EQ(a.AssetPath, e.AssetPath);
        EXPECT_EQ(a.AssetGUID, e.AssetGUID);
        EXPECT_EQ(a.AssetTags, e.AssetTags);
        EXPECT_EQ(a.BundleID, e.BundleID);
        EXPECT_EQ(a.DependBundleIDs, e.DependBundleIDs);
        // Compares pointers, so the lookup must lead to the very element in this manifest's list
        // and not to an equal copy.
        EXPECT_EQ(actual.TryGetPackageAsset(e.AssetPath), &a);
        // Assets/UI/b.prefab has no address, so there is nothing to map.
        if (!e.Address.empty()) {
            EXPECT_EQ(actual.TryMappingToAssetPath(e.Address), e.AssetPath);
        }
        EXPECT_EQ(actual.ConvertAssetGUIDToAssetInfo(e.AssetGUID, nullptr)->ManifestAsset(), &a);
    }
    // Relies on SupportExtensionless, which Sample turns on.
    EXPECT_EQ(actual.TryMappingToAssetPath("Assets/UI/a"), "Assets/UI/a.png") << "extensionless form";
    ASSERT_EQ(actual.BundleList.size(), expected.BundleList.size());
    for (size_t i = 0; i < expected.BundleList.size(); ++i) {
        const auto& e = expected.BundleList[i];
        const auto& a = actual.BundleList[i];
        EXPECT_EQ(a.BundleName, e.BundleName);
        EXPECT_EQ(a.NativeCRC, e.NativeCRC);
        EXPECT_EQ(a.FileHash, e.FileHash);
        EXPECT_EQ(a.FileCRC, e.FileCRC);
        EXPECT_EQ(a.FileSize, e.FileSize);
        EXPECT_EQ(a.Encrypted, e.Encrypted);
        EXPECT_EQ(a.Tags, e.Tags);
        EXPECT_EQ(a.DependBundleIDs, e.DependBundleIDs);
        EXPECT_EQ(actual.TryGetPackageBundleByBundleName(e.BundleName), &a);
        EXPECT_EQ(actual.TryGetPackageBundleByFileName(a.FileName()), &a);
        // The lookup by bundle GUID takes the file hash as its key.
        EXPECT_EQ(actual.TryGetPackageBundleByBundleGUID(e.FileHash), &a);
    }
    // The style puts the hash between name and extension: ui/a.bundle with 00ff becomes
    // ui/a_00ff.bundle.
    EXPECT_EQ(actual.BundleList[0].FileName(), "ui/a_00ff.bundle");
    // Derived by turning the dependencies round: bundle 0 depends on bundle 1, so bundle 1 is
    // referenced by 0.
    EXPECT_EQ(actual.BundleList[1].ReferenceBundleIDs(), std::vector<int32_t>{0});
    // The first and the third asset name bundle 1 as their main bundle.
    EXPECT_EQ(actual.BundleList[1].IncludeMainAssets().size(), 2u);
}

TEST_F(ManifestToolsTest, VerifyManifestDataTellsMd5FromCrcByLength) {
    // The CRC-32 of abc is 0x352441C2; written low byte first it gives c2412435, the text that has
    // to match.
    const std::vector<uint8_t> data = {'a', 'b', 'c'};
    const std::string md5 = HashUtility::BytesMD5(data);
    const struct {
        std::vector<uint8_t> data;
        std::string hash;
        bool ok;
    } cases[] = {
        {data, md5, true},
        {data, "c2412435", true},         // CRC-32 text, least significant byte first
        {data, "C2412435", false},        // uppercase never matches
        {data, "352441c2", false},        // the number's own byte order is not the text
        {data, md5.substr(0, 8), false},  // 8 characters are compared as CRC-32
        {data, "", false},
        {{}, HashUtility::BytesMD5({}), false},  // empty data is never valid
    };
    for (const auto& c : cases) EXPECT_EQ(ManifestTools::VerifyManifestData(c.data, c.hash), c.ok) << c.hash;
}

TEST_F(ManifestToolsTest, BinaryRoundTripKeepsEverything) {
    TempDir dir;
    const auto draft = Sample();
    const std::string path = dir.File("out/DefaultPackage_v1.bytes");
    ManifestTools::SerializeToBinary(path, *draft, nullptr);
    const auto bytes = FileUtility::ReadAllBytes(path);
    ASSERT_TRUE(bytes.has_value()) << "the folder chain is created";
    EXPECT_EQ(*bytes, Encode(*draft)) << "the writer follows the layout table byte for byte";

    std::string error;
    const auto manifest = ManifestTools::DeserializeFromBinary(*bytes, nullptr, &error);
    ASSERT_NE(manifest, nullptr) << error;
    ExpectSameManifest(*draft, *manifest);
    EXPECT_EQ(manifest->FileVersion, "2025.9.30");
}

// The layout spelled out byte by byte, independent of the Encode fixture.
TEST_F(ManifestToolsTest, BinaryLayoutByteForByte) {
    auto draft = Draft({Asset("a/b.png", 0, "ad", "g", {"t"}, {0})}, {Bundle("x.bundle", "ab")});
    draft->EnableAddressable = true;
    draft->IncludeAssetGUID = true;
    draft->OutputNameStyle = EOutputNameStyle::BundleName_HashName;
    draft->BuildBundleType = EBuildBundleType::RawBundle;
    draft->BuildPipeline = "P";
    draft->PackageName = "N";
    // Empty texts still take two bytes in the file, a length of zero.
    draft->PackageVersion = "";
    draft->PackageNote = "";
    draft->BundleList[0].NativeCRC = 0x11223344u;
    draft->BundleList[0].FileCRC = 0xA1B2C3D4u;
    // Needs five bytes, so it shows that the upper half of the 64-bit size is stored: 05 04 03 02
    // 01, then three zeros.
    draft->BundleList[0].FileSize = 0x0102030405;
    draft->BundleList[0].Encrypted = true;

    // The sign, then the 2-byte length of the version text, 9, low byte first.
    std::vector<uint8_t> expected = {0x51, 0x45, 0x4C, 0x00, 9, 0};
    // Appends the characters alone; the 2-byte length has to be in the list before each call.
    const auto text = [&](std::string_view s) { expected.insert(expected.end(), s.begin(), s.end()); };
    text("2025.9.30");
    expected.insert(expected.end(), {1, 0, 0,   1,   0,             // the five flags, replacement byte included
                                     2, 0, 0,   0,   3, 0,   0, 0,  // name style, bundle type
                                     1, 0, 'P', 1,   0, 'N', 0, 0, 0, 0, 1, 0, 0, 0,  // asset count
                                     2, 0, 'a', 'd', 7, 0});
    text("a/b.png");
    expected.insert(expected.end(), {1, 0, 'g', 1, 0, 1, 0, 't',  // GUID, tags
                                     0, 0, 0,   0,                // bundle ID
                                     1, 0, 0,   0, 0, 0,          // depends [0]
                                     1, 0, 0,   0,                // bundle count
                                     8, 0});
    text("x.bundle");
    expected.insert(expected.end(), {0x44, 0x33, 0x22, 0x11, 2,    0,    'a',  'b', 0xD4, 0xC3,
                                     0xB2, 0xA1, 0x05, 0x04, 0x03, 0x02, 0x01, 0,   0,    0,  // 64-bit size
                                     1,    0,    0,    0,    0});  // encrypted, no tags, no depends
    EXPECT_EQ(ManifestTools::SerializeToBinaryBytes(*draft, nullptr), expected);

    // Read back from the literal bytes; a flag byte other than 1 reads as false.
    std::vector<uint8_t> odd = expected;
    // The flags take offsets 15 to 19, and the fourth of them is at 18.
    odd[18] = 2;  // IncludeAssetGUID: sign 4, version 2 + 9, then the flags
    std::string error;
    const auto manifest = ManifestTools::DeserializeFromBinary(odd, nullptr, &error);
    ASSERT_NE(manifest, nullptr) << error;
    EXPECT_TRUE(manifest->EnableAddressable);
    EXPECT_FALSE(manifest->IncludeAssetGUID);
    EXPECT_EQ(manifest->BundleList[0].FileSize, 0x0102030405);
    EXPECT_EQ(manifest->BundleList[0].FileName(), "x_ab.bundle");
    EXPECT_EQ(manifest->TryMappingToAssetPath("ad"), "a/b.png");
}

// binary -> JSON -> binary gives back the very bytes.
TEST_F(ManifestToolsTest, BinaryJsonBinaryKeepsTheBytes) {
    // While playing, the binary reader would put addresses in place of the paths because the flag
    // below is set, and the bytes written at the end would differ.
    engine::Time::SetIsPlaying(false);
    auto draft = Sample();
    draft->ReplaceAssetPathWithAddress = true;
    const std::vector<uint8_t> bytes = ManifestTools::SerializeToBinaryBytes(*draft, nullptr);
    const auto fromBinary = ManifestTools::DeserializeFromBinary(bytes, nullptr);
    ASSERT_NE(fromBinary, nullptr);
    std::string error;
    const auto fromJson = ManifestTools::DeserializeFromJson(ManifestTools::SerializeToJsonText(*fromBinary), &error);
    ASSERT_NE(fromJson, nullptr) << error;
    EXPECT_EQ(ManifestTools::SerializeToBinaryBytes(*fromJson, nullptr), bytes);
}

// A tool that converts JSON to binary runs with the engine's defaults, so
// the JSON reader must keep every stored field while the engine plays.
TEST_F(ManifestToolsTest, JsonReaderKeepsStoredPathsWhilePlaying) {
    // Stops the test if the default changes, since the checks below would then no longer cover the
    // playing state.
    ASSERT_TRUE(engine::Time::IsPlaying()) << "the engine plays by default";
    auto draft = Sample();
    draft->ReplaceAssetPathWithAddress = true;
    std::string error;
    // The JSON text carries the replacement flag as set, so the reader sees it and must still
    // leave the paths alone.
    const auto fromJson = ManifestTools::DeserializeFromJson(ManifestTools::SerializeToJsonText(*draft), &error);
    ASSERT_NE(fromJson, nullptr) << error;
    ExpectSameManifest(*draft, *fromJson);
    EXPECT_EQ(ManifestTools::SerializeToBinaryBytes(*fromJson, nullptr),
              ManifestTools::SerializeToBinaryBytes(*draft, nullptr))
        << "the binary written from the JSON holds the stored paths, not the addresses";
}

TEST_F(ManifestToolsTest, WriterStampsTheCurrentVersion) {
    auto draft = Sample();
    draft->FileVersion = "2025.8.28";  // an old stamp over the current layout would be misread
    draft->ReplaceAssetPathWithAddress = true;
    // Turned off so that the paths stay as stored: the flag is set, and Assets/UI/b.prefab has no
    // address to take its path's place.
    engine::Time::SetIsPlaying(false);
    const auto manifest =
        ManifestTools::DeserializeFromBinary(ManifestTools::SerializeToBinaryBytes(*draft, nullptr), nullptr);
    ASSERT_NE(manifest, nullptr);
    EXPECT_EQ(manifest->FileVersion, "2025.9.30");
    EXPECT_TRUE(manifest->ReplaceAssetPathWithAddress);
    // The note is the last header text, after the flags, so it reads right only if version and
    // layout agree on the replacement byte.
    EXPECT_EQ(manifest->PackageNote, "note");
}

TEST_F(ManifestToolsTest, ProcessAndRestoreServicesRoundTrip) {
    TempDir dir;
    const auto draft = Sample();
    // One object is handed to both the writer and the reader, as it implements both interfaces.
    auto services = std::make_shared<XorServices>();
    const std::string path = dir.File("m.bytes");
    ManifestTools::SerializeToBinary(path, *draft, services);
    const auto stored = *FileUtility::ReadAllBytes(path);
    EXPECT_NE(stored, Encode(*draft)) << "the processed image is what is stored";

    const auto restored = ManifestTools::DeserializeFromBinary(stored, services);
    ASSERT_NE(restored, nullptr);
    ExpectSameManifest(*draft, *restored);

    std::string error;
    // Read without the service, the image starts with 0x0B instead of 0x51, so it fails at the
    // sign.
    EXPECT_EQ(ManifestTools::DeserializeFromBinary(stored, nullptr, &error), nullptr);
    EXPECT_EQ(error, "The manifest file format is invalid !");
}

TEST_F(ManifestToolsTest, FailedWriteLeavesTheOldFileAlone) {
    TempDir dir;
    const std::string path = dir.File("m.bytes");
    FileUtility::WriteAllText(path, "old");
    auto tooLong = Sample();
    // A 16-bit length goes up to 65535; 65536 would wrap to 0, so the writer has to refuse it.
    tooLong->AssetList[0].Address = std::string(65536, 'x');  // beyond a 16-bit text

    // The first write fails in the service, the second while the manifest is being encoded; both
    // must end before the old file is replaced.
    EXPECT_THROW(ManifestTools::SerializeToBinary(path, *Sample(), std::make_shared<FailingProcess>()),
                 std::runtime_error);
    EXPECT_ANY_THROW(ManifestTools::SerializeToBinary(path, *tooLong, nullptr));
    EXPECT_EQ(FileUtility::ReadAllText(path), "old");
    // Counts what is in the folder: m.bytes alone gives 1, a leftover beside it would give 2.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++files;
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

TEST_F(ManifestToolsTest, JsonUsesTheFieldNamesInOrder) {
    const auto text = ManifestTools::SerializeToJsonText(*Sample());
    // ordered_json keeps the keys in the order of the text; plain nlohmann::json would sort them
    // and hide a wrong order.
    const auto root = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys, assetKeys, bundleKeys;
    for (const auto& item : root.items()) keys.push_back(item.key());
    for (const auto& item : root["AssetList"][0].items()) assetKeys.push_back(item.key());
    for (const auto& item : root["BundleList"][0].items()) bundleKeys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"FileVersion", "EnableAddressable", "SupportExtensionless",
                                              "LocationToLower", "IncludeAssetGUID", "ReplaceAssetPathWithAddress",
                                              "OutputNameStyle", "BuildBundleType", "BuildPipeline", "PackageName",
                                              "PackageVersion", "PackageNote", "AssetList", "BundleList"}));
    EXPECT_EQ(assetKeys, (std::vector<std::string>{"Address", "AssetPath", "AssetGUID", "AssetTags", "BundleID",
                                                   "DependBundleIDs"}));
    EXPECT_EQ(bundleKeys, (std::vector<std::string>{"BundleName", "NativeCRC", "FileHash", "FileCRC", "FileSize",
                                                    "Encrypted", "Tags", "DependBundleIDs"}));
    EXPECT_TRUE(root["EnableAddressable"].is_boolean());
    // Enums are stored as numbers, not names; 2 is BundleName_HashName, which Sample sets.
    EXPECT_EQ(root["OutputNameStyle"], 2);
    EXPECT_EQ(root["BundleList"][1]["FileSize"], 5'000'000'000);
    EXPECT_NE(text.find('\n'), std::string::npos) << "pretty-printed";
}

TEST_F(ManifestToolsTest, JsonRoundTripBuildsTheSameTablesAsBinary) {
    TempDir dir;
    const auto draft = Sample();
    const std::string path = dir.File("m.json");
    ManifestTools::SerializeToJson(path, *draft);
    std::string error;
    const auto manifest = ManifestTools::DeserializeFromJson(*FileUtility::ReadAllText(path), &error);
    ASSERT_NE(manifest, nullptr) << error;
    // The binary reader is held to the same helper and the same draft, which is what makes the two
    // formats comparable.
    ExpectSameManifest(*draft, *manifest);
}

TEST_F(ManifestToolsTest, BadJsonFailsWithAClearError) {
    const std::string good = ManifestTools::SerializeToJsonText(*Sample());
    // Parses the good text anew for each case, so an edit never carries over into the next one.
    const auto with = [&](auto edit) {
        auto root = nlohmann::ordered_json::parse(good);
        edit(root);
        return root.dump();
    };
    using J = nlohmann::ordered_json;
    // Each edit breaks one rule. 4294967296 is 2^32, one more than an unsigned 32-bit field can
    // hold, and -1 is below its range. Depend ID 9 is out of range because Sample has two bundles.
    // Lower case clashes with the Addressable flag that Sample sets, and giving the third asset
    // the address icon_a repeats the first asset's.
    const struct {
        std::string json;
        std::string error;  // a part of the error text
    } cases[] = {
        {"{", "parse error"},
        {"[]", "The manifest json is not an object !"},
        {with([](J& r) { r["EnableAddressable"] = "yes"; }), "EnableAddressable"},
        {with([](J& r) { r["AssetList"][1]["BundleID"] = 1.5; }), "AssetList[1].BundleID"},
        {with([](J& r) { r["AssetList"][1].erase("BundleID"); }), "AssetList[1].BundleID"},
        {with([](J& r) { r["BundleList"][0]["NativeCRC"] = 4294967296; }), "BundleList[0].NativeCRC"},
        {with([](J& r) { r["BundleList"][0]["FileCRC"] = -1; }), "BundleList[0].FileCRC"},
        {with([](J& r) { r["AssetList"][0]["DependBundleIDs"] = J::array({"0"}); }), "AssetList[0].DependBundleIDs"},
        {with([](J& r) { r["AssetList"][0]["DependBundleIDs"] = J::array({9}); }), "Invalid depend bundle id : 9"},
        {with([](J& r) { r["BundleList"][0]["BundleName"] = "/abs.bundle"; }), "Invalid bundle name : /abs.bundle"},
        {with([](J& r) { r["BundleList"][1]["FileHash"] = "xyz"; }), "Invalid bundle file hash : xyz"},
        {with([](J& r) { r["LocationToLower"] = true; }), "Addressable not support location to lower !"},
        {with([](J& r) { r["AssetList"][2]["Address"] = "icon_a"; }), "Duplicate location : icon_a"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(ManifestTools::DeserializeFromJson(c.json, &error), nullptr) << c.error;
        // Searched for as a part, because the parse error text comes from the JSON library and
        // other messages carry more than the part given.
        EXPECT_NE(error.find(c.error), std::string::npos) << "got: " << error;
    }

    // Absent texts and arrays read as empty, and a file without the newer flag reads it as false.
    const std::string sparse = with([](J& r) {
        r.erase("PackageNote");
        r.erase("ReplaceAssetPathWithAddress");
        r["AssetList"][0].erase("AssetTags");
        // A null value counts as absent, like the erased keys.
        r["AssetList"][0]["DependBundleIDs"] = nullptr;
    });
    std::string error;
    const auto manifest = ManifestTools::DeserializeFromJson(sparse, &error);
    ASSERT_NE(manifest, nullptr) << error;
    EXPECT_EQ(manifest->PackageNote, "");
    EXPECT_TRUE(manifest->AssetList[0].AssetTags.empty());
    EXPECT_TRUE(manifest->AssetList[0].DependBundleIDs.empty());
}

TEST_F(ManifestToolsTest, BundleFileExtensions) {
    const struct {
        const char* name;
        const char* extension;
    } cases[] = {
        {"ui/main.bundle", ".bundle"},
        {"ui/main.tar.gz", ".gz"},
        {"ui.v2/main", ""},  // the full stop belongs to a folder
        {"main.", ""},       // a trailing full stop is no extension
        {"main", ""},
        {".hidden", ".hidden"},
    };
    // The extension starts at the last full stop after the last slash and needs at least one
    // character behind it; .hidden is all extension.
    for (const auto& c : cases) EXPECT_EQ(ManifestTools::GetBundleFileExtension(c.name), c.extension) << c.name;

    // With an empty extension the hash simply ends the name.
    EXPECT_EQ(ManifestTools::GetRemoteBundleFileName(EOutputNameStyle::BundleName_HashName, "ui/main", "", "ab"),
              "ui/main_ab");
    try {
        // 7 is cast in as a style the function does not know; the message must carry the number.
        ManifestTools::GetRemoteBundleFileName(static_cast<EOutputNameStyle>(7), "a.bundle", ".bundle", "ab");
        ADD_FAILURE() << "an unknown style has no file name";
    } catch (const NotImplemented& e) {
        EXPECT_STREQ(e.what(), "Invalid name style : 7");
    }
}

}  // namespace
}  // namespace qel::test
