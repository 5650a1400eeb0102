/*
 * Drives the manifest reader over byte images built by the fixtures and checks what comes out: a
 * linked manifest, or a failed status with an error text and no manifest. Some tests start the
 * operation and step it by hand, others use the synchronous ManifestTools call or the scheduler.
 * Bad images are made by encoding a draft that breaks one rule or by patching or cutting the bytes
 * of a good one. The time slice decides how much one update reads, so the test that counts updates
 * sets it to 0 first.
 */
#include "core/manifest/DeserializeManifestOperation.h"
#include "core/manifest/IManifestRestoreServices.h"
#include "core/manifest/ManifestTools.h"
#include "core/operations/OperationSystem.h"
#include "engine/runtime/Time.h"
#include "tests/core/manifest/ManifestFixtures.h"
#include "tests/support/EngineFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qel::test {
namespace {

class DeserializeManifestOperationTest : public EngineFixture {};

// Replaces the stored bytes by fixed ones, or throws.
class FixedRestore : public IManifestRestoreServices {
public:
    // Left empty, it stands for a service that declines, and the operation goes on with the bytes
    // it was given.
    std::optional<std::vector<uint8_t>> Result;
    bool Throw = false;
    // Counted before the throw, so a refused call is counted as well.
    int Calls = 0;
    std::optional<std::vector<uint8_t>> RestoreManifest(std::span<const uint8_t>) override {
        ++Calls;
        if (Throw) throw std::runtime_error("restore refused the bytes");
        return Result;
    }
};

// Returns the operation started but not yet updated, so the caller decides how many updates it
// gets. Without services the bytes are read as they are.
std::shared_ptr<DeserializeManifestOperation> Started(std::vector<uint8_t> bytes,
                                                      std::shared_ptr<IManifestRestoreServices> services = nullptr) {
    auto operation = std::make_shared<DeserializeManifestOperation>(std::move(services), std::move(bytes));
    operation->StartOperation();
    return operation;
}

// Gives a fresh draft on each call, so a test can break one copy and leave the rest good.
// Addressable is on for lookups by icon_a and icon_b, and GUIDs are on for lookups by g1 and g2.
std::shared_ptr<PackageManifest> Small() {
    auto draft =
        Draft({Asset("Assets/a.png", 0, "icon_a", "g1", {"ui"}, {1}), Asset("Assets/b.png", 1, "icon_b", "g2")},
              {Bundle("ui/a.bundle", "aa", {1}, {"ui"}), Bundle("ui/b.bundle", "bb")});
    draft->EnableAddressable = true;
    draft->IncludeAssetGUID = true;
    return draft;
}

TEST_F(DeserializeManifestOperationTest, VersionsDecideTheLayout) {
    const auto draft = Small();
    // The flag must be false here: the layouts without the replacement byte cannot carry it, and
    // one set of expectations serves them all.
    draft->ReplaceAssetPathWithAddress = false;
    const struct {
        Encoding encoding;
        const char* error;  // "" when the file reads
    } cases[] = {
        {{"2025.9.30", true}, ""},
        {{"2026.1.1", true}, ""},    // newer: read with the current layout
        {{"2025.8.28", false}, ""},  // oldest: no replacement byte
        {{"2025.9", false}, ""},     // 2025.9 sorts before 2025.9.30
        {{"2025.8.27", false}, "The manifest file version are not compatible : 2025.8.27 != 2025.9.30"},
        {{"2025", true}, "The manifest file version is invalid : 2025"},
        {{"2025.x.1", true}, "The manifest file version is invalid : 2025.x.1"},
        {{"2025.-9.30", true}, "The manifest file version is invalid : 2025.-9.30"},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto manifest = ManifestTools::DeserializeFromBinary(Encode(*draft, c.encoding), nullptr, &error);
        EXPECT_EQ(error, c.error) << c.encoding.Version;
        // Tests the first character: an empty expected text means the file must read.
        if (*c.error) {
            EXPECT_EQ(manifest, nullptr);
            continue;
        }
        ASSERT_NE(manifest, nullptr) << c.encoding.Version;
        EXPECT_EQ(manifest->FileVersion, c.encoding.Version);
        EXPECT_FALSE(manifest->ReplaceAssetPathWithAddress);
        EXPECT_EQ(manifest->BuildBundleType, EBuildBundleType::AssetBundle) << "fields after the flags stay in place";
        EXPECT_EQ(manifest->PackageNote, "note");
        EXPECT_EQ(manifest->TryMappingToAssetPath("icon_b"), "Assets/b.png");
    }
}

TEST_F(DeserializeManifestOperationTest, BadFilesFailWithoutLoggingOrLeavingAManifest) {
    const auto small = Small();
    const std::vector<uint8_t> good = Encode(*small);

    // Small already has Addressable on, so setting lower case alone breaks the header rule.
    auto lowerAndAddressable = Small();
    lowerAndAddressable->LocationToLower = true;
    auto replaceWithoutAddressable = Small();
    replaceWithoutAddressable->EnableAddressable = false;
    replaceWithoutAddressable->ReplaceAssetPathWithAddress = true;
    auto badBundleId = Small();
    // Two bundles make 0 and 1 the valid IDs. The assets come before the bundle count in the file,
    // so the range can be checked only once that count has been read.
    badBundleId->AssetList[1].BundleID = 5;
    auto hostileName = Small();
    hostileName->BundleList[1].BundleName = "../../../escape.bundle";
    auto upperHash = Small();
    upperHash->BundleList[0].FileHash = "AA";

    // The asset count sits right after the header; patch it in a copy.
    const size_t countAt = Encode(*Draft({}, {})).size() - 8;
    // Writes the count low byte first, as the file stores it. The cast to uint32_t keeps the shift
    // on an unsigned value: -1 becomes FF FF FF FF and 0x7FFFFFFF becomes FF FF FF 7F.
    const auto withAssetCount = [&](int32_t count) {
        std::vector<uint8_t> bytes = good;
        for (int i = 0; i < 4; ++i) bytes[countAt + i] = static_cast<uint8_t>(static_cast<uint32_t>(count) >> (8 * i));
        return bytes;
    };
    // Five bytes are the tail of the last bundle, which has no tags and no dependencies: one
    // Encrypted byte and two 2-byte array counts. The record's fields before them stay whole.
    std::vector<uint8_t> cutInBundles(good.begin(), good.end() - 5);
    std::vector<uint8_t> wrongSign = good;
    wrongSign[0] = 0x52;

    const struct {
        std::vector<uint8_t> bytes;
        std::string error;
        const char* why;
    } cases[] = {
        {{}, "Buffer is invalid !", "no data"},
        {wrongSign, "The manifest file format is invalid !", "another file kind"},
        {Encode(*lowerAndAddressable), "Addressable not support location to lower !", "header rule"},
        {Encode(*replaceWithoutAddressable), "Replace asset path with address need enable Addressable !",
         "header rule"},
        {withAssetCount(-1), "Invalid asset count : -1", "negative count"},
        {withAssetCount(0x7FFFFFFF), "Invalid asset count : 2147483647", "count far beyond the bytes left"},
        {Encode(*badBundleId), "Invalid bundle id : 5 Asset path : Assets/b.png", "main bundle out of range"},
        {Encode(*hostileName), "Invalid bundle name : ../../../escape.bundle", "name escaping the cache"},
        {Encode(*upperHash), "Invalid bundle file hash : AA Bundle name : ui/a.bundle", "hash that is no cache key"},
    };
    for (const auto& c : cases) {
        auto operation = Started(c.bytes);
        // A single update has to take the operation to its end here.
        operation->UpdateOperation();
        EXPECT_EQ(operation->Status(), EOperationStatus::Failed) << c.why;
        EXPECT_EQ(operation->Error(), c.error) << c.why;
        EXPECT_EQ(operation->Manifest(), nullptr) << c.why;
    }

    auto truncated = Started(cutInBundles);
    truncated->UpdateOperation();
    EXPECT_EQ(truncated->Status(), EOperationStatus::Failed);
    EXPECT_NE(truncated->Error().find("Buffer overflow"), std::string::npos) << truncated->Error();
    EXPECT_EQ(truncated->Manifest(), nullptr) << "a cut-off file leaves no manifest";
    EXPECT_TRUE(Log().Entries().empty()) << "the reader leaves reporting to its caller";
}

TEST_F(DeserializeManifestOperationTest, BundleCountIsCheckedAgainstTheBytesLeft) {
    // Assets fill the file; a bundle count that cannot fit in what is left fails before allocating.
    auto draft = Draft({Asset("a.png")}, {});
    // With no bundles the bundle count is the last four bytes; 1000 is written there as E8 03 00
    // 00, and nothing follows it.
    std::vector<uint8_t> bytes = Encode(*draft);
    const uint32_t count = 1000;
    for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = static_cast<uint8_t>(count >> (8 * i));
    std::string error;
    EXPECT_EQ(ManifestTools::DeserializeFromBinary(bytes, nullptr, &error), nullptr);
    EXPECT_EQ(error, "Invalid bundle count : 1000");
}

TEST_F(DeserializeManifestOperationTest, RestoreServiceRunsFirst) {
    const std::vector<uint8_t> image = Encode(*Small());
    auto restore = std::make_shared<FixedRestore>();
    restore->Result = image;
    // Two bytes that hold no manifest, so success shows that the service's result was read in
    // their place.
    auto replaced = Started({0xDE, 0xAD}, restore);
    replaced->UpdateOperation();
    EXPECT_EQ(replaced->Status(), EOperationStatus::Succeeded) << replaced->Error();
    EXPECT_EQ(restore->Calls, 1);

    auto keep = std::make_shared<FixedRestore>();  // gives nothing: the stored bytes are read
    auto kept = Started(image, keep);
    kept->UpdateOperation();
    EXPECT_EQ(kept->Status(), EOperationStatus::Succeeded);

    auto refusing = std::make_shared<FixedRestore>();
    refusing->Throw = true;
    auto failed = Started(image, refusing);
    failed->UpdateOperation();
    EXPECT_EQ(failed->Status(), EOperationStatus::Failed);
    EXPECT_EQ(failed->Error(), "restore refused the bytes");
    EXPECT_TRUE(Log().Entries().empty());
}

TEST_F(DeserializeManifestOperationTest, ReadsOneRecordPerUpdateWhenTheSliceIsSpent) {
    OperationSystem::Initialize();
    OperationSystem::SetMaxTimeSlice(0);  // always busy
    auto operation = Started(Encode(*Generated(1000, 10)));

    operation->UpdateOperation();
    EXPECT_FLOAT_EQ(operation->Progress(), 0.001f) << "the first update reaches the asset list and reads one record";
    operation->UpdateOperation();
    EXPECT_FLOAT_EQ(operation->Progress(), 0.002f);
    // Progress counts within the current list: after 999 updates it is 0.999, and update 1000
    // reads the last asset and bundle 1 of 10, which drops it to 0.1.
    int updates = 2;
    while (updates < 1000) operation->UpdateOperation(), ++updates;
    EXPECT_FLOAT_EQ(operation->Progress(), 0.1f) << "the last asset leads straight into the first bundle";
    while (operation->Progress() < 1.0f) operation->UpdateOperation(), ++updates;
    // The 1000 updates above are followed by nine more for bundles 2 to 10.
    EXPECT_EQ(updates, 1009) << "one record an update, the last asset and the first bundle in one";
    EXPECT_FALSE(operation->IsDone()) << "linking the records yields too";
    while (!operation->IsDone()) operation->UpdateOperation(), ++updates;
    EXPECT_EQ(operation->Status(), EOperationStatus::Succeeded) << operation->Error();
    ASSERT_NE(operation->Manifest(), nullptr);
    EXPECT_EQ(operation->Manifest()->AssetList.size(), 1000u);
    // Generated puts asset a into bundle a % 10, so bundle 3 gets 3, 13 and so on up to 993: 100
    // assets.
    EXPECT_EQ(operation->Manifest()->BundleList[3].IncludeMainAssets().size(), 100u) << "linked once done";
}

TEST_F(DeserializeManifestOperationTest, SynchronousWaitNeverYields) {
    OperationSystem::Initialize();
    OperationSystem::SetMaxTimeSlice(0);
    // Yielding would need 1009 steps, more than the wait guard allows.
    std::string error;
    // The slice is 0 as in the test above, yet this call has to finish by itself, so the reader
    // must ignore the slice while it is waited on.
    const auto manifest = ManifestTools::DeserializeFromBinary(Encode(*Generated(1000, 10)), nullptr, &error);
    ASSERT_NE(manifest, nullptr) << error;
    EXPECT_EQ(manifest->BundleList.size(), 10u);
}

TEST_F(DeserializeManifestOperationTest, PathReplacementOnlyInTheRunningGame) {
    auto draft = Small();
    draft->ReplaceAssetPathWithAddress = true;
    // The image holds both the path and the address of each asset; the same bytes are read twice,
    // and just the playing state differs.
    const std::vector<uint8_t> bytes = Encode(*draft);

    const auto running = ManifestTools::DeserializeFromBinary(bytes, nullptr);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->AssetList[0].AssetPath, "icon_a");
    EXPECT_EQ(running->AssetList[0].AssetGUID, "g1") << "the skipped path leaves later fields in place";
    EXPECT_EQ(running->ConvertAssetGUIDToAssetInfo("g2", nullptr)->AssetPath(), "icon_b");

    engine::Time::SetIsPlaying(false);
    const auto tooling = ManifestTools::DeserializeFromBinary(bytes, nullptr);
    ASSERT_NE(tooling, nullptr);
    EXPECT_EQ(tooling->AssetList[0].AssetPath, "Assets/a.png");
    EXPECT_EQ(tooling->TryMappingToAssetPath("icon_a"), "Assets/a.png");
}

TEST_F(DeserializeManifestOperationTest, RunsUnderTheScheduler) {
    OperationSystem::Initialize();
    auto operation = std::make_shared<DeserializeManifestOperation>(nullptr, Encode(*Small()));
    // Handed over unstarted, unlike the operations from Started, as the scheduler does the
    // starting.
    OperationSystem::StartOperation("DefaultPackage", operation);
    OperationSystem::Update();
    EXPECT_EQ(operation->Status(), EOperationStatus::Succeeded) << "an unlimited slice reads the file in one frame";
    EXPECT_EQ(operation->Manifest()->PackageName, "DefaultPackage");
    EXPECT_EQ(operation->ClassName(), "DeserializeManifestOperation");
}

}  // namespace
}  // namespace qel::test
