/*
 * Checks that linking a manifest through repeated InitializeStep calls ends in the same links, or
 * the same error text, as one Initialize call. A test takes one draft, copies it into two
 * manifests with Filled, links one at once and the other in pieces, then compares the outcomes as
 * text. Two manifests are needed because linking writes its results into the manifest it runs on.
 */
#include "core/manifest/PackageManifest.h"
#include "tests/core/manifest/ManifestFixtures.h"
#include "tests/support/EngineFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qel::test {
namespace {

class PackageManifestLinkTest : public EngineFixture {};

// The readers' building steps up to the link, which the caller does.
std::shared_ptr<PackageManifest> Filled(const PackageManifest& draft) {
    auto manifest = std::make_shared<PackageManifest>();
    manifest->EnableAddressable = draft.EnableAddressable;
    manifest->SupportExtensionless = draft.SupportExtensionless;
    manifest->IncludeAssetGUID = draft.IncludeAssetGUID;
    manifest->PrepareAssetList(draft.AssetList.size());
    // The fill call is handed a fresh copy, so the const draft stays intact and can fill a second
    // manifest.
    for (const PackageAsset& asset : draft.AssetList) manifest->FillAsset(PackageAsset(asset), false);
    manifest->PrepareBundleList(draft.BundleList.size());
    for (const PackageBundle& bundle : draft.BundleList) manifest->FillBundle(PackageBundle(bundle));
    return manifest;
}

// Links in pieces, yielding at every chance; returns the error text or "".
std::string LinkInPieces(PackageManifest& manifest, int& calls) {
    // The progress object lives outside the loop because it carries the position from one step to
    // the next; a new one per call would lose the place.
    PackageManifest::LinkProgress progress;
    // Counts only the steps that return false, so a link finished by its first step leaves 0 here,
    // and after an exception it holds the yields before the fault.
    calls = 0;
    try {
        while (!manifest.InitializeStep(progress, [] { return true; })) ++calls;
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

std::string LinkAtOnce(PackageManifest& manifest) {
    try {
        manifest.Initialize();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Every bundle's main assets and referencing bundles, as text.
std::vector<std::string> Links(const PackageManifest& manifest) {
    std::vector<std::string> links;
    for (const PackageBundle& bundle : manifest.BundleList) {
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on " " + std::string here.
        std::string line = bundle.BundleName;
        for (const PackageAsset* asset : bundle.IncludeMainAssets()) line.append(" ").append(asset->AssetPath);
        line += " |";
        for (const int32_t id : bundle.ReferenceBundleIDs()) line.append(" ").append(std::to_string(id));
        links.push_back(std::move(line));
    }
    return links;
}

// More records than one piece in every list, so each phase resumes.
TEST_F(PackageManifestLinkTest, LinkingInPiecesGivesTheSameLinks) {
    const auto draft = Generated(1500, 700);
    // Bundle 0 gains dependency 11, bundle 1 gains 48, and so on. As 37 and 700 share no factor,
    // the 700 added targets are all different and spread over the whole list.
    for (int i = 0; i < 700; ++i) draft->BundleList[i].DependBundleIDs.push_back((i * 37 + 11) % 700);
    auto atOnce = Filled(*draft);
    auto inPieces = Filled(*draft);
    ASSERT_EQ(LinkAtOnce(*atOnce), "");
    int calls = 0;
    ASSERT_EQ(LinkInPieces(*inPieces, calls), "");
    EXPECT_GT(calls, 5) << "a link this large yields in every phase";
    EXPECT_EQ(Links(*inPieces), Links(*atOnce));
    // Asset 1234 is expected in bundle 1234 % 700 = 534, which also checks an asset well past the
    // first piece.
    EXPECT_EQ(inPieces->GetMainPackageBundle(inPieces->AssetList[1234]).BundleName,
              draft->BundleList[1234 % 700].BundleName);
}

TEST_F(PackageManifestLinkTest, LinkingInPiecesFailsWithTheSameErrors) {
    const struct {
        void (*spoil)(PackageManifest&);
        const char* why;
    } cases[] = {
        {[](PackageManifest& m) { m.AssetList[1100].BundleID = 700; }, "a main bundle out of range, second piece"},
        {[](PackageManifest& m) { m.AssetList[1499].DependBundleIDs.push_back(-1); }, "the last asset's dependency"},
        {[](PackageManifest& m) { m.BundleList[650].DependBundleIDs.push_back(9000); }, "a bundle's dependency"},
        {[](PackageManifest& m) {
             m.AssetList[1300].BundleID = -5;
             m.BundleList[0].DependBundleIDs.push_back(701);
         },
         "two faults: the assets are checked first"},
    };
    for (const auto& c : cases) {
        const auto draft = Generated(1500, 700);
        c.spoil(*draft);
        // Filling happens outside the try blocks, so a spoiled record has to pass the fill steps
        // unnoticed and fail only while linking.
        auto atOnce = Filled(*draft);
        auto inPieces = Filled(*draft);
        const std::string expected = LinkAtOnce(*atOnce);
        ASSERT_FALSE(expected.empty()) << c.why;
        int calls = 0;
        EXPECT_EQ(LinkInPieces(*inPieces, calls), expected) << c.why;
    }
}

}  // namespace
}  // namespace qel::test
