/*
 * Builds small manifests from literal records and checks lookups, links, derived bundle names and
 * the exact error and log texts. Tests mostly set options on a draft before handing it to Build,
 * since the options decide which keys are registered and how they compare; refused input surfaces
 * as an exception whose text ThrownText returns. Two tests go below that path: one fills records
 * by hand in the order prepare, fill, Initialize, and one adds references to a bare bundle. The
 * captured log accumulates within a test, so checks for silence come before the failing calls or
 * after a Clear.
 */
#include "core/manifest/AssetInfo.h"
#include "core/manifest/PackageManifest.h"
#include "engine/runtime/Object.h"
#include "tests/core/manifest/ManifestFixtures.h"
#include "tests/support/EngineFixture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qel::test {
namespace {

using engine::LogType;

class PackageManifestTest : public EngineFixture {};

// Runs `action` and returns the text of the exception it must throw.
template <typename Action>
std::string ThrownText(Action&& action) {
    // Only exceptions derived from std::exception are turned into text; another type leaves the
    // helper and fails the test. When nothing is thrown, the failure is recorded but the test goes
    // on with an empty string.
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    ADD_FAILURE() << "expected an exception";
    return {};
}

// For tests whose subject is the assets: with a single bundle, 0 is the only bundle ID that passes
// the range check.
const std::vector<PackageBundle> OneBundle = {Bundle("main.bundle", "aa")};

TEST_F(PackageManifestTest, ExtensionlessFormsKeepTheFirstAssetAndWarnOnce) {
    // The first two paths both shorten to "a/b", the third has a full stop only in its folder, and
    // the fourth ends in one. Only the first pair may collide.
    auto draft = Draft({Asset("a/b.png"), Asset("a/b.jpg"), Asset("dir.v2/file"), Asset("x/end.")}, OneBundle);
    draft->SupportExtensionless = true;
    const auto manifest = Build(*draft);

    EXPECT_EQ(manifest->TryMappingToAssetPath("a/b"), "a/b.png") << "the first asset keeps the shared form";
    // Comparing the whole list, not searching it, proves that the other two assets cause no
    // warning.
    EXPECT_EQ(Log().Messages(LogType::Warning), std::vector<std::string>{"Location have existed : a/b"});
    EXPECT_EQ(manifest->TryMappingToAssetPath("dir"), "") << "a full stop inside a folder name is no extension";
    EXPECT_EQ(manifest->TryMappingToAssetPath("dir.v2/file"), "dir.v2/file");
    EXPECT_EQ(manifest->TryMappingToAssetPath("x/end"), "x/end.") << "a trailing full stop is cut alone";
    EXPECT_EQ(manifest->TryMappingToAssetPath("a/b.jpg"), "a/b.jpg");
}

TEST_F(PackageManifestTest, PathEqualToAnEarlierExtensionlessFormIsADuplicateButNotTheOtherWayRound) {
    // Order decides the outcome. Here "a/b.png" has already claimed the short form "a/b" when the
    // full path "a/b" arrives, and a full path that is taken stops the build.
    auto clash = Draft({Asset("a/b.png"), Asset("a/b")}, OneBundle);
    clash->SupportExtensionless = true;
    EXPECT_NE(ThrownText([&] { Build(*clash); }).find("a/b"), std::string::npos) << "the error names the key";

    // Now the full path "a/b" is in place first, so the later short form of "a/b.png" is dropped
    // with a warning and the build succeeds.
    auto reverse = Draft({Asset("a/b"), Asset("a/b.png")}, OneBundle);
    reverse->SupportExtensionless = true;
    const auto manifest = Build(*reverse);
    EXPECT_EQ(manifest->TryMappingToAssetPath("a/b"), "a/b");
    EXPECT_TRUE(Log().Contains(LogType::Warning, "Location have existed : a/b"));
}

TEST_F(PackageManifestTest, CaseRuleFollowsLocationToLower) {
    // The bytes C3 84 are the UTF-8 form of U+00C4. The escape ends before "p" because that is not
    // a hex digit; a following letter from a to f would be read as part of it.
    const std::vector<PackageAsset> assets = {Asset("Assets/Icons/Sword.png"), Asset("Assets/\xC3\x84pfel.png")};
    auto exact = Draft(assets, OneBundle);
    auto folded = Draft(assets, OneBundle);
    folded->LocationToLower = true;
    const auto exactManifest = Build(*exact);
    const auto foldedManifest = Build(*folded);

    EXPECT_EQ(exactManifest->TryMappingToAssetPath("assets/icons/sword.PNG"), "");
    EXPECT_EQ(foldedManifest->TryMappingToAssetPath("assets/icons/sword.PNG"), "Assets/Icons/Sword.png");
    // U+00E4 folds to U+00C4: the comparison is not limited to ASCII.
    EXPECT_EQ(foldedManifest->TryMappingToAssetPath("assets/\xC3\xA4pfel.png"), "Assets/\xC3\x84pfel.png");
    // One letter longer than a stored path, so a match on the common beginning alone would be
    // caught here.
    EXPECT_EQ(foldedManifest->TryMappingToAssetPath("assets/icons/swords.png"), "");
    EXPECT_EQ(foldedManifest->TryGetPackageAsset("assets/icons/sword.png"), nullptr)
        << "asset paths themselves always compare exactly";

    auto clash = Draft({Asset("A.png"), Asset("a.PNG")}, OneBundle);
    clash->LocationToLower = true;
    EXPECT_FALSE(ThrownText([&] { Build(*clash); }).empty()) << "paths that fold together are duplicate locations";
}

TEST_F(PackageManifestTest, AddressesLocateAssetsAndMustBeUnique) {
    // The second asset has an empty address. It must be passed over when addresses are registered,
    // leaving the asset reachable by its path only.
    auto draft = Draft({Asset("Assets/a.png", 0, "icon_a"), Asset("Assets/b.png", 0, "")}, OneBundle);
    draft->EnableAddressable = true;
    const auto manifest = Build(*draft);
    EXPECT_EQ(manifest->TryMappingToAssetPath("icon_a"), "Assets/a.png");
    EXPECT_EQ(manifest->TryMappingToAssetPath("Assets/b.png"), "Assets/b.png");
    EXPECT_EQ(manifest->TryMappingToAssetPath(""), "") << "an empty address is never a location";

    // Addresses and paths share one set of location keys, so a clash can come from two addresses
    // or from an address meeting a path. The error has to contain the key in both cases.
    const struct {
        std::vector<PackageAsset> assets;
        const char* key;
        const char* why;
    } clashes[] = {
        {{Asset("a.png", 0, "same"), Asset("b.png", 0, "same")}, "same", "two assets with one address"},
        {{Asset("a.png"), Asset("b.png", 0, "a.png")}, "a.png", "an address equal to another asset's path"},
    };
    for (const auto& c : clashes) {
        auto bad = Draft(c.assets, OneBundle);
        bad->EnableAddressable = true;
        EXPECT_NE(ThrownText([&] { Build(*bad); }).find(c.key), std::string::npos) << c.why;
    }
}

TEST_F(PackageManifestTest, ReplacedPathsAreTheAddressesAndAreNotAddedTwice) {
    // After replacement the path and the address of an asset are the same text. Registering both
    // as separate locations would make each asset clash with itself, so a successful build is part
    // of the check.
    auto draft = Draft({Asset("Assets/a.png", 0, "icon_a"), Asset("Assets/b.png", 0, "icon_b")}, OneBundle);
    draft->EnableAddressable = true;
    draft->ReplaceAssetPathWithAddress = true;
    const auto manifest = Build(*draft, true);
    EXPECT_EQ(manifest->AssetList[0].AssetPath, "icon_a");
    EXPECT_EQ(manifest->TryMappingToAssetPath("icon_b"), "icon_b");
    EXPECT_EQ(manifest->TryMappingToAssetPath("Assets/a.png"), "") << "the project path is gone";
    EXPECT_NE(manifest->TryGetPackageAsset("icon_a"), nullptr);
}

TEST_F(PackageManifestTest, LocationResolutionReportsAndLogsEachFailure) {
    auto draft = Draft({Asset("Assets/a.png", 0, "icon_a", "g1")}, OneBundle);
    draft->EnableAddressable = true;
    const auto manifest = Build(*draft);

    const auto valid = manifest->ConvertLocationToAssetInfo("icon_a", engine::TypeOf<engine::GameObject>());
    ASSERT_FALSE(valid->IsInvalid());
    // This compares addresses, so an equal copy of the record would not pass.
    EXPECT_EQ(valid->ManifestAsset(), &manifest->AssetList[0]) << "the info points at the manifest's own record";
    EXPECT_EQ(valid->AssetType(), engine::TypeOf<engine::GameObject>());
    EXPECT_EQ(valid->PackageName(), "DefaultPackage");
    // Has to stay ahead of the failing lookups below, which add entries to the same log.
    EXPECT_TRUE(Log().Entries().empty());

    const auto empty = manifest->ConvertLocationToAssetInfo("", nullptr);
    EXPECT_TRUE(empty->IsInvalid());
    EXPECT_EQ(empty->Error(), "The location is null or empty !");
    EXPECT_TRUE(
        Log().Contains(LogType::Error, "Failed to mapping location to asset path, The location is null or empty."));

    const auto missing = manifest->ConvertLocationToAssetInfo("nope", nullptr);
    // The text stored in the returned info differs from the logged one, so both are checked. A
    // failed lookup still returns an info object, and it carries the package name.
    EXPECT_EQ(missing->Error(), "The location is invalid : nope");
    EXPECT_EQ(missing->PackageName(), "DefaultPackage");
    EXPECT_TRUE(Log().Contains(LogType::Warning, "Failed to mapping location to asset path : nope"));

    // Clears the entries of the lookups above, so that silence of the Try form can be observed for
    // the same missing location.
    Log().Clear();
    EXPECT_EQ(manifest->TryMappingToAssetPath("nope"), "");
    EXPECT_TRUE(Log().Entries().empty()) << "the Try form logs nothing";
}

TEST_F(PackageManifestTest, GuidsResolveOnlyWhenIncluded) {
    const std::vector<PackageAsset> assets = {Asset("Assets/a.png", 0, "", "0123abcd")};
    auto with = Draft(assets, OneBundle);
    with->IncludeAssetGUID = true;
    const auto manifest = Build(*with);
    EXPECT_EQ(manifest->ConvertAssetGUIDToAssetInfo("0123abcd", nullptr)->AssetPath(), "Assets/a.png");
    EXPECT_EQ(manifest->ConvertAssetGUIDToAssetInfo("", nullptr)->Error(), "The assetGUID is null or empty !");
    EXPECT_TRUE(
        Log().Contains(LogType::Error, "Failed to mapping assetGUID to asset path, The assetGUID is null or empty."));
    EXPECT_EQ(manifest->ConvertAssetGUIDToAssetInfo("ffff", nullptr)->Error(), "The assetGUID is invalid : ffff");
    EXPECT_TRUE(Log().Contains(LogType::Warning, "Failed to mapping assetGUID to asset path : ffff"));
    EXPECT_EQ(manifest->TryMappingToAssetPath("0123abcd"), "") << "a GUID is not a location";

    Log().Clear();
    // The records still carry their GUIDs; only the option is left unset. The lookup must then
    // report absent GUID data instead of calling this particular GUID invalid.
    const auto without = Build(*Draft(assets, OneBundle));
    EXPECT_EQ(without->ConvertAssetGUIDToAssetInfo("0123abcd", nullptr)->Error(), "AssetGUID data is empty !");
    EXPECT_EQ(Log().Messages(LogType::Warning),
              std::vector<std::string>{
                  "Package manifest not include asset guid ! Please check asset bundle collector settings."});

    auto duplicate = Draft({Asset("a.png", 0, "", "g"), Asset("b.png", 0, "", "g")}, OneBundle);
    duplicate->IncludeAssetGUID = true;
    EXPECT_NE(ThrownText([&] { Build(*duplicate); }).find("g"), std::string::npos);
}

TEST_F(PackageManifestTest, BundleLinksDependenciesAndQueries) {
    // Bundle 1 is listed by bundles 5, 2 and 5 again.
    std::vector<PackageBundle> bundles;
    // The hash is one letter written twice, so bundle 2 is "b2.bundle" with hash "cc". Each bundle
    // can thus be recognised by index, name or hash in the lookups below.
    for (int i = 0; i < 6; ++i)
        bundles.push_back(Bundle("b" + std::to_string(i) + ".bundle", std::string(2, "abcdef"[i])));
    bundles[5].DependBundleIDs = {1, 1};
    bundles[2].DependBundleIDs = {1};
    bundles[3].DependBundleIDs = {4, 0};
    // Assets x and z belong to bundle 3 and y to bundle 0. Only x lists dependencies of its own,
    // in the falling order 4, 0, so a sorted result would show.
    const auto manifest =
        Build(*Draft({Asset("x.png", 3, "", "", {}, {4, 0}), Asset("y.png", 0), Asset("z.png", 3)}, bundles));

    const PackageBundle& one = manifest->GetMainPackageBundle(1);
    // References run opposite to dependencies: bundles 2 and 5 list bundle 1, so bundle 1 names
    // them. Bundle 5 lists it twice but appears once.
    EXPECT_EQ(one.ReferenceBundleIDs(), (std::vector<int32_t>{2, 5})) << "increasing, without repeats";
    EXPECT_EQ(one.GetDebugReferenceBundles(), (std::vector<std::string>{"b2.bundle", "b5.bundle"}));
    // Equal addresses from two calls show that the list is kept and returned by reference, not
    // rebuilt for each call.
    EXPECT_EQ(&one.GetDebugReferenceBundles(), &one.GetDebugReferenceBundles()) << "built once";

    const PackageBundle& three = manifest->GetMainPackageBundle(manifest->AssetList[0]);
    ASSERT_EQ(three.IncludeMainAssets().size(), 2u);
    EXPECT_EQ(three.IncludeMainAssets()[0]->AssetPath, "x.png");
    EXPECT_EQ(three.IncludeMainAssets()[1]->AssetPath, "z.png");

    const auto assetDepends = manifest->GetAssetAllDependencies(manifest->AssetList[0]);
    ASSERT_EQ(assetDepends.size(), 2u);
    EXPECT_EQ(assetDepends[0]->BundleName, "b4.bundle") << "stored order";
    EXPECT_EQ(assetDepends[1]->BundleName, "b0.bundle");
    // This reads the bundle's own dependency list, which is separate from the asset's list checked
    // above, though both hold 4 and 0 here.
    EXPECT_EQ(manifest->GetBundleAllDependencies(three).size(), 2u);

    EXPECT_EQ(manifest->TryGetPackageBundleByBundleName("b2.bundle"), &manifest->BundleList[2]);
    // The three lookups use different keys for the same record: the name as given, the file name
    // made of hash and extension, and the hash alone.
    EXPECT_EQ(manifest->TryGetPackageBundleByFileName("cc.bundle"), &manifest->BundleList[2]);
    EXPECT_EQ(manifest->TryGetPackageBundleByBundleGUID("cc"), &manifest->BundleList[2]);
    // The argument is matched against the hash, so "dd" finds bundle 3 while its bundle name does
    // not.
    EXPECT_TRUE(manifest->ContainsBundleFile("dd"));
    EXPECT_FALSE(manifest->ContainsBundleFile("b3.bundle"));

    // With six bundles the valid IDs are 0 to 5, so these are the nearest values outside on both
    // sides.
    for (const int32_t bad : {-1, 6}) {
        EXPECT_EQ(ThrownText([&] { manifest->GetMainPackageBundle(bad); }),
                  "Invalid bundle id : " + std::to_string(bad));
    }

    const PackageDetails details = manifest->GetPackageDetails();
    EXPECT_EQ(details.AssetTotalCount, 3);
    EXPECT_EQ(details.BundleTotalCount, 6);
    EXPECT_EQ(details.PackageVersion, "v1.0.0");
}

TEST_F(PackageManifestTest, ReferenceListIsASetInFirstInsertionOrder) {
    // IDs are added straight to a bundle, without a manifest, because linking visits bundles in
    // increasing order and would not produce the mixed orders below. For {7, 3, 4, 3, 7} the
    // second 3 lies below the last ID and the second 7 above it; both must be recognised as
    // present.
    const struct {
        std::vector<int32_t> added;
        std::vector<int32_t> expected;
    } cases[] = {
        {{2, 5, 5}, {2, 5}},           // in order: a repeat is the last one
        {{5, 3, 5}, {5, 3}},           // a repeat of an ID before the last, above it
        {{7, 3, 4, 3, 7}, {7, 3, 4}},  // repeats on both sides of the last one
        {{1, 4, 2, 9, 1}, {1, 4, 2, 9}},
    };
    for (const auto& c : cases) {
        PackageBundle bundle;
        std::string added;
        for (const int32_t id : c.added) {
            bundle.AddReferenceBundleID(id);
            // Collects the input as text only so that a failure shows which case it came from.
            added += std::to_string(id) + " ";
        }
        EXPECT_EQ(bundle.ReferenceBundleIDs(), c.expected) << "added: " << added;
    }
}

TEST_F(PackageManifestTest, OutOfRangeIdsFailTheBuildNamingTheRecord) {
    // With one bundle, 1 is the first ID past the end and -1 the last before the start. In the
    // asset dependency case {0, 7} the 0 is valid, so the message must name 7 and not just the
    // first entry.
    const struct {
        std::vector<PackageAsset> assets;
        std::vector<PackageBundle> bundles;
        const char* error;
    } cases[] = {
        // the asset's main bundle
        {{Asset("a.png", 1)}, OneBundle, "Invalid bundle id : 1 Asset path : a.png"},
        {{Asset("a.png", -1)}, OneBundle, "Invalid bundle id : -1 Asset path : a.png"},
        // an asset dependency (would otherwise throw inside a later load)
        {{Asset("a.png", 0, "", "", {}, {0, 7})}, OneBundle, "Invalid depend bundle id : 7 Asset path : a.png"},
        // a bundle dependency
        {{Asset("a.png")},
         {Bundle("main.bundle", "aa", {3})},
         "Invalid depend bundle id : 3 Bundle name : main.bundle"},
    };
    for (const auto& c : cases) EXPECT_EQ(ThrownText([&] { Build(*Draft(c.assets, c.bundles)); }), c.error);
}

TEST_F(PackageManifestTest, HostileBundleNamesAndHashesAreRefused) {
    // A refused name is reported alone, while a refused hash is reported with the bundle's name.
    // An empty hash leaves nothing between the two parts of the text, hence the two spaces in that
    // expected message.
    const struct {
        const char* name;
        const char* hash;
        const char* error;
    } cases[] = {
        {"/etc/passwd", "aa", "Invalid bundle name : /etc/passwd"},        // absolute
        {"../../x.bundle", "aa", "Invalid bundle name : ../../x.bundle"},  // climbs out of the cache
        {"ui/../../x.bundle", "aa", "Invalid bundle name : ui/../../x.bundle"},
        {"ui\\x.bundle", "aa", "Invalid bundle name : ui\\x.bundle"},  // backslash
        {"ui..x.bundle", "aa", "Invalid bundle name : ui..x.bundle"},  // any "..", even inside a segment
        {"C:x.bundle", "aa", "Invalid bundle name : C:x.bundle"},      // drive-relative
        {"", "aa", "Invalid bundle name : "},                          // empty
        {"ok.bundle", "", "Invalid bundle file hash :  Bundle name : ok.bundle"},
        {"ok.bundle", "a", "Invalid bundle file hash : a Bundle name : ok.bundle"},          // too short
        {"ok.bundle", "ABCD", "Invalid bundle file hash : ABCD Bundle name : ok.bundle"},    // uppercase
        {"ok.bundle", "../aa", "Invalid bundle file hash : ../aa Bundle name : ok.bundle"},  // a path
        {"ok.bundle", "a/bc", "Invalid bundle file hash : a/bc Bundle name : ok.bundle"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ThrownText([&] { Build(*Draft({Asset("a.png")}, {Bundle(c.name, c.hash)})); }), c.error) << c.name;

    // The length is given because construction from a plain literal would stop at the NUL and
    // leave "ui/". It counts 3 characters, the NUL and the 8 of "x.bundle".
    const std::string withNul("ui/\0x.bundle", 12);
    // Only the start of the message is searched for: ThrownText makes its string from what(),
    // which ends at the first NUL, so the rest of the name cannot come through.
    EXPECT_NE(ThrownText([&] { Build(*Draft({Asset("a.png")}, {Bundle(withNul, "aa")})); }).find("Invalid bundle name"),
              std::string::npos);
    EXPECT_NO_THROW(Build(*Draft({Asset("a.png")}, {Bundle("ui/main.v2.bundle", "0123456789abcdef")})))
        << "single full stops and sub-folders are ordinary names";
}

TEST_F(PackageManifestTest, DuplicateBundleKeysAreRefused) {
    // The naming style decides which key collides. Two bundles with hash "aa" have distinct file
    // names under BundleName, so the clash is reported on the hash; under HashName both become
    // "aa.bundle", and the file name is reported instead.
    const struct {
        std::vector<PackageBundle> bundles;
        EOutputNameStyle style;
        const char* error;
    } cases[] = {
        {{Bundle("a.bundle", "aa"), Bundle("a.bundle", "bb")},
         EOutputNameStyle::HashName,
         "Duplicate bundle name : a.bundle"},
        {{Bundle("a.bundle", "aa"), Bundle("b.bundle", "aa")},
         EOutputNameStyle::BundleName,
         "Duplicate bundle file hash : aa Bundle name : b.bundle"},
        // Same hash and extension give the same file name under HashName.
        {{Bundle("a.bundle", "aa"), Bundle("b.bundle", "aa")},
         EOutputNameStyle::HashName,
         "Duplicate bundle file name : aa.bundle Bundle name : b.bundle"},
    };
    for (const auto& c : cases) {
        auto draft = Draft({Asset("x.png")}, c.bundles);
        draft->OutputNameStyle = c.style;
        EXPECT_EQ(ThrownText([&] { Build(*draft); }), c.error);
    }
}

TEST_F(PackageManifestTest, DerivedBundleValues) {
    // For "ui/main.bundle" with hash "ab12", HashName drops the folder and keeps the extension,
    // BundleName keeps the name whole, and the combined style puts "_ab12" between the stem and
    // the extension. Without an extension the hash simply ends the name.
    const struct {
        EOutputNameStyle style;
        const char* name;
        const char* fileName;
    } cases[] = {
        {EOutputNameStyle::HashName, "ui/main.bundle", "ab12.bundle"},
        {EOutputNameStyle::BundleName, "ui/main.bundle", "ui/main.bundle"},
        {EOutputNameStyle::BundleName_HashName, "ui/main.bundle", "ui/main_ab12.bundle"},
        {EOutputNameStyle::BundleName_HashName, "ui/main", "ui/main_ab12"},  // no extension
        {EOutputNameStyle::HashName, "ui/main", "ab12"},
    };
    for (const auto& c : cases) {
        auto draft = Draft({Asset("x.png")}, {Bundle(c.name, "ab12")});
        draft->OutputNameStyle = c.style;
        draft->BuildBundleType = EBuildBundleType::RawBundle;
        const auto manifest = Build(*draft);
        const PackageBundle& bundle = manifest->BundleList[0];
        EXPECT_EQ(bundle.FileName(), c.fileName) << c.name;
        // The type is set on the draft, not on the bundle record, so this shows the build passing
        // it down to the bundle.
        EXPECT_EQ(bundle.BundleType(), EBuildBundleType::RawBundle);
        EXPECT_EQ(bundle.BundleGUID(), "ab12");
    }

    // A missing extension does not stop the build; the exception comes only when the extension
    // itself is asked for.
    const auto withoutExtension = Build(*Draft({Asset("x.png")}, {Bundle("ui/main", "ab12")}));
    EXPECT_EQ(ThrownText([&] { withoutExtension->BundleList[0].FileExtension(); }), "Should never get here !");
    EXPECT_EQ(ThrownText([] { PackageBundle().FileName(); }), "Should never get here !") << "not derived yet";

    auto badStyle = Draft({Asset("x.png")}, {Bundle("a.bundle", "aa")});
    // The cast yields a value that the build does not recognise as a style. It must refuse it,
    // with the number in the text, rather than fall back to some naming rule.
    badStyle->OutputNameStyle = static_cast<EOutputNameStyle>(7);
    EXPECT_EQ(ThrownText([&] { Build(*badStyle); }), "Invalid name style : 7");
}

TEST_F(PackageManifestTest, TagQueries) {
    // Tag checks need only the record's own tags, so these two records are queried without being
    // built into a manifest.
    PackageBundle bundle = Bundle("a.bundle", "aa", {}, {"ui", "hd"});
    PackageAsset asset = Asset("a.png", 0, "", "", {"ui"});
    const struct {
        std::vector<std::string> tags;
        bool bundleHas;
        bool assetHas;
    } cases[] = {
        {{}, false, false},  // no tags asked: false even for tagged records
        {{"hd"}, true, false},
        {{"sd", "ui"}, true, true},  // any one tag is enough
        {{"UI"}, false, false},      // case-sensitive
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bundle.HasAnyTag(c.tags), c.bundleHas);
        EXPECT_EQ(asset.HasAnyTag(c.tags), c.assetHas);
    }
    // HasAnyTags takes no argument and asks whether the bundle has tags at all, unlike HasAnyTag
    // above, which compares with a given list.
    EXPECT_TRUE(bundle.HasAnyTags());
    EXPECT_FALSE(PackageBundle().HasAnyTags());
    EXPECT_FALSE(Asset("b.png").HasAnyTag(std::vector<std::string>{"ui"})) << "an untagged asset has no tag";

    // The third asset carries the wanted tag in second place, so looking at only the first tag
    // would miss it. The untagged asset between the two matches must be left out of the tag query
    // but kept in the full list.
    const auto manifest = Build(
        *Draft({Asset("1.png", 0, "", "", {"a"}), Asset("2.png"), Asset("3.png", 0, "", "", {"b", "a"})}, OneBundle));
    const auto tagged = manifest->GetAssetInfosByTags(std::vector<std::string>{"a"});
    ASSERT_EQ(tagged.size(), 2u);
    EXPECT_EQ(tagged[0]->AssetPath(), "1.png");
    EXPECT_EQ(tagged[1]->AssetPath(), "3.png");
    // A tag query is given no asset type, so the infos it returns carry none.
    EXPECT_EQ(tagged[0]->AssetType(), nullptr);
    EXPECT_TRUE(manifest->GetAssetInfosByTags(std::vector<std::string>{"none"}).empty());
    const auto all = manifest->GetAllAssetInfos();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1]->AssetPath(), "2.png");
}

TEST_F(PackageManifestTest, MoreRecordsThanAnnouncedStillResolve) {
    // The maps are sized from the announced counts; a longer list must make
    // them grow, not lose keys or probe forever.
    auto manifest = std::make_shared<PackageManifest>();
    manifest->EnableAddressable = true;
    // Announces no assets and then adds 200, and below announces one bundle and adds two, so both
    // kinds of list outgrow their announced size.
    manifest->PrepareAssetList(0);
    for (int i = 0; i < 200; ++i)
        manifest->FillAsset(Asset(fmt::format("Assets/{}.png", i), 0, fmt::format("a{}", i)), false);
    manifest->PrepareBundleList(1);
    manifest->FillBundle(Bundle("b0.bundle", "00"));
    manifest->FillBundle(Bundle("b1.bundle", "01"));
    // Linking comes after the last fill call, since the lookups and the main asset lists checked
    // below depend on it.
    manifest->Initialize();
    for (int i = 0; i < 200; ++i) {
        const std::string path = fmt::format("Assets/{}.png", i);
        EXPECT_EQ(manifest->TryMappingToAssetPath(fmt::format("a{}", i)), path);
        // The expected address is taken from the finished list. Records may move while the list
        // grows, so a pointer remembered during filling would not match.
        EXPECT_EQ(manifest->TryGetPackageAsset(path), &manifest->AssetList[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(manifest->TryGetPackageBundleByFileName("01.bundle"), &manifest->BundleList[1]);
    // All 200 assets were given bundle 0, so none may be lost from its list; the second bundle is
    // there only to be found by file name.
    EXPECT_EQ(manifest->BundleList[0].IncludeMainAssets().size(), 200u);
}

TEST_F(PackageManifestTest, DebugCheckLocationWarnsAboutBlanksAndNul) {
    const auto manifest = Build(*Draft({Asset("a.png")}, OneBundle));
    manifest->DebugCheckLocation("");
    manifest->DebugCheckLocation("fine");
    EXPECT_TRUE(Log().Entries().empty());
    // The four characters are "a", NUL, "b" and a space. The space causes the blank warning and
    // the NUL the illegal character warning, and finding the first must not end the check.
    manifest->DebugCheckLocation(std::string("a\0b ", 4));
    const auto warnings = Log().Messages(LogType::Warning);
    ASSERT_EQ(warnings.size(), 2u) << "both warnings for one location";
    // The expected text is also built with an explicit length, so the comparison covers the NUL
    // and what follows it: the log has to keep the location whole.
    EXPECT_EQ(warnings[0], "Found blank character in location : \"" + std::string("a\0b ", 4) + "\"");
    EXPECT_EQ(warnings[1], "Found illegal character in location : \"" + std::string("a\0b ", 4) + "\"");
}

}  // namespace
}  // namespace qel::test
