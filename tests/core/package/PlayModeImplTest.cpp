/*
 * Checks how a play mode routes bundles to file systems and builds its download, unpack and import
 * lists. Each test makes fixture setups, initialises the play mode with them in order, then edits
 * the setups' sets to decide who owns, holds or must unpack a bundle; the file systems read those
 * sets at query time, so edits after initialisation take effect. Most expected lists are bundle
 * names in a fixed order, traced from the manifest table in the shared base header. Bad input is
 * expected to be logged and skipped by the list builders, while the single-bundle queries throw.
 */
#include "core/package/EditorSimulateModeHelper.h"
#include "core/package/PlayModeImpl.h"
#include "tests/core/package/PlayModeTestBase.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

namespace qel::test {
namespace {

using engine::LogType;

class PlayModeImplTest : public PlayModeTestBase {
protected:
    void SetUp() override {
        PlayModeTestBase::SetUp();
        // Built but not made active: the list builders take the manifest as an argument, so a test
        // that needs an active one sets it itself.
        _manifest = PlayModeTestManifest();
    }

    // Dereferences the lookup without a check, so the name must be one of the five bundles in the
    // manifest.
    const PackageBundle& B(const std::string& name) const { return *_manifest->TryGetPackageBundleByBundleName(name); }

    std::shared_ptr<const PackageManifest> _manifest;
};

TEST_F(PlayModeImplTest, InitialisationCreatesFileSystemsByClassNameInOrderAndTheLastIsMain) {
    auto a = NewSetup();
    auto b = NewSetup();
    EXPECT_EQ(_impl->GetMainFileSystem(), nullptr) << "no main file system before initialisation";
    Initialize({a, b});
    ASSERT_EQ(a->Instances.size(), 1u);
    ASSERT_EQ(b->Instances.size(), 1u);
    EXPECT_EQ(_impl->FileSystems()[0], a->Instances[0]) << "list order is parameter order";
    EXPECT_EQ(_impl->GetMainFileSystem(), b->Instances[0]) << "the last one is the main file system";

    // Host mode without built-in parameters: only the cache's, which is then the main one.
    auto host = std::make_shared<PlayModeImpl>("DefaultPackage", EPlayMode::HostPlayMode);
    auto cache = NewSetup();
    // The empty optional stands for absent built-in parameters and must be left out of the list,
    // not turned into a null entry: one file system results, and it is the main one.
    const auto op = Run(host->InitializeAsync(std::nullopt, PackageTestFileSystem::Parameters(cache)));
    ASSERT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
    ASSERT_EQ(host->FileSystems().size(), 1u);
    EXPECT_EQ(host->GetMainFileSystem(), cache->Instances[0]);
}

TEST_F(PlayModeImplTest, RoutingPrefersTheLastHolderThenTheFirstOwner) {
    auto first = NewSetup();
    auto last = NewSetup();
    Initialize({first, last});
    // These are references to elements of the play mode's own list, and the cases below keep
    // pointers to them, so the list must not change while the loop runs.
    const auto& fsFirst = _impl->FileSystems()[0];
    const auto& fsLast = _impl->FileSystems()[1];
    // With OwnsAll on, a file system would own every bundle and the Owned sets filled below would
    // decide nothing.
    first->OwnsAll = last->OwnsAll = false;

    // Each row gives the four facts that routing looks at and the file system it must choose.
    // Holding counts only together with owning: in the misc row the last one holds the bundle but
    // does not own it, so the choice falls to the first, which owns it without holding it.
    struct Case {
        const char* bundle;
        bool firstOwns, firstHolds, lastOwns, lastHolds;
        const std::shared_ptr<IFileSystem>* expected;  // null: none
    } cases[] = {
        {"base.bundle", true, true, true, true, &fsLast},      // both hold it: the last holder wins
        {"hero.bundle", true, true, true, false, &fsFirst},    // only the first holds it: held beats owned
        {"sword.bundle", true, false, true, false, &fsFirst},  // nobody holds it: the first owner
        {"level.bundle", false, false, true, false, &fsLast},  // only the last owns it
        {"misc.bundle", true, false, false, true, &fsFirst},   // held but not owned does not count
    };
    for (const auto& c : cases) {
        // Setups outlive a row, so anything left from the previous one would change the routing of
        // the next.
        first->Owned.clear(), first->Held.clear(), last->Owned.clear(), last->Held.clear();
        if (c.firstOwns) first->Owned.insert(c.bundle);
        if (c.firstHolds) first->Held.insert(c.bundle);
        if (c.lastOwns) last->Owned.insert(c.bundle);
        if (c.lastHolds) last->Held.insert(c.bundle);
        EXPECT_EQ(_impl->GetOwningFileSystem(B(c.bundle)), *c.expected) << c.bundle;
    }
    EXPECT_EQ(Log().Count(LogType::Error), 0u);

    // Now nobody owns anything. The routing query itself reports this with a null result and a
    // logged error; CreateBundleInfo, which needs a file system, turns it into a runtime_error. A
    // null bundle is a caller's mistake and gives a logic_error instead.
    first->Owned.clear(), last->Owned.clear();
    EXPECT_EQ(_impl->GetOwningFileSystem(B("base.bundle")), nullptr);
    EXPECT_TRUE(Log().Contains(LogType::Error, "Can not found belong file system : base.bundle"));
    EXPECT_THROW(_impl->CreateBundleInfo(_manifest, &B("base.bundle")), std::runtime_error);
    EXPECT_THROW(_impl->CreateBundleInfo(_manifest, nullptr), std::logic_error);
}

TEST_F(PlayModeImplTest, BundleQueriesResolveThroughTheAssetInfosOwnManifest) {
    Initialize({NewSetup()});
    const auto info = _manifest->ConvertLocationToAssetInfo("Assets/Level.prefab", nullptr);
    // Another manifest becomes active; in it bundle 3 does not even exist.
    auto other = Draft({Asset("Assets/Other.prefab", 0)}, {Bundle("other.bundle", fmt::format("{:032x}", 99))});
    // The active manifest now has only bundle 0, while the info refers to bundle 3. A lookup
    // through the active manifest could not find level.bundle, so the checks below pass only if
    // the info's own manifest is used.
    _impl->SetActiveManifest(Build(*other));

    const auto main = _impl->GetMainBundleInfo(*info);
    EXPECT_EQ(main.Bundle().BundleName, "level.bundle");
    EXPECT_EQ(main.Manifest(), _manifest) << "the info keeps the manifest its IDs belong to";
    // The asset lists its dependencies as 4, 0, which gives misc then base; the order is the
    // asset's, not ascending by ID.
    EXPECT_EQ(Names(_impl->GetDependBundleInfos(*info)), (std::vector<std::string>{"misc.bundle", "base.bundle"}))
        << "an asset's own dependencies, in order";
    // The load method switches the source of the dependencies: bundle 3 itself depends on 0 only,
    // so misc disappears from the result although the asset still names it.
    info->LoadMethod = AssetInfo::ELoadMethod::LoadAllAssets;
    EXPECT_EQ(Names(_impl->GetDependBundleInfos(*info)), (std::vector<std::string>{"base.bundle"}))
        << "loading all assets takes the main bundle's dependencies";
    EXPECT_EQ(_impl->GetMainBundleName(0), "other.bundle") << "a bare ID reads the active manifest";

    // An info built from an error text has no asset behind it, so both queries must refuse it
    // instead of returning an empty result.
    const AssetInfo invalid("DefaultPackage", "not found");
    EXPECT_THROW(_impl->GetMainBundleInfo(invalid), std::logic_error);
    EXPECT_THROW(_impl->GetDependBundleInfos(invalid), std::logic_error);
}

TEST_F(PlayModeImplTest, DownloadListsByAllAndByTags) {
    auto setup = NewSetup();
    setup->Remote = true;
    // Held bundles are filtered out whatever their tags, which is why misc, though untagged,
    // appears in no expected list below.
    setup->Held = {"misc.bundle"};  // already local: never needs a download
    Initialize({setup});
    using V = std::vector<std::string>;
    // One tag list is used in both directions. For {"hero"}, exclusion drops hero and level, as
    // level carries hero beside its own tag, leaving base and sword. As a wanted set it takes hero
    // and level plus the untagged base, leaving out sword.
    struct Case {
        V tags;
        V byAll;   // tags as exclusions
        V byTags;  // tags as the wanted set
    } cases[] = {
        // An empty list excludes nothing; as wanted tags it takes exactly the untagged bundles.
        {{}, {"base.bundle", "hero.bundle", "sword.bundle", "level.bundle"}, {"base.bundle"}},
        // Any excluded tag drops a bundle; any wanted tag takes it, untagged ones always come.
        {{"hero"}, {"base.bundle", "sword.bundle"}, {"base.bundle", "hero.bundle", "level.bundle"}},
        // Tags nobody carries: nothing excluded, still every untagged bundle.
        {{"nope"}, {"base.bundle", "hero.bundle", "sword.bundle", "level.bundle"}, {"base.bundle"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Names(_impl->GetDownloadListByAll(_manifest, c.tags)), c.byAll) << fmt::format("{}", c.tags.size());
        EXPECT_EQ(Names(_impl->GetDownloadListByTags(_manifest, c.tags)), c.byTags) << fmt::format("{}", c.tags.size());
    }
    // Names alone would not show it, so this checks that an entry also carries the file system
    // that will fetch it and the manifest it came from.
    const auto list = _impl->GetDownloadListByAll(_manifest, {});
    EXPECT_EQ(list[0].FileSystem(), setup->Instances[0]);
    EXPECT_EQ(list[0].Manifest(), _manifest);
}

TEST_F(PlayModeImplTest, UnpackListsTakeTaggedBundlesOnlyByTag) {
    auto setup = NewSetup();
    // Sword and misc are not marked for unpacking, so no unpack list may contain them.
    setup->Unpack = {"base.bundle", "hero.bundle", "level.bundle"};
    Initialize({setup});
    using V = std::vector<std::string>;
    EXPECT_EQ(Names(_impl->GetUnpackListByAll(_manifest)), (V{"base.bundle", "hero.bundle", "level.bundle"}));
    // Unlike the download list by tags, the untagged base is left out here. Level comes in through
    // its second tag.
    EXPECT_EQ(Names(_impl->GetUnpackListByTags(_manifest, {"hero"})), (V{"hero.bundle", "level.bundle"}))
        << "untagged bundles are not unpacked by tag";
    // No wanted tags means nothing matches, and with no rule for untagged bundles the list is
    // empty.
    EXPECT_TRUE(_impl->GetUnpackListByTags(_manifest, {}).empty());
}

TEST_F(PlayModeImplTest, DownloadListByPathsCollectsOnceInFirstSeenOrder) {
    auto setup = NewSetup();
    setup->Remote = true;
    Initialize({setup});
    using V = std::vector<std::string>;
    auto info = [&](const char* path) { return _manifest->ConvertLocationToAssetInfo(path, nullptr); };

    const std::vector<std::shared_ptr<AssetInfo>> infos{info("Assets/Level.prefab"), info("Assets/Level.prefab"),
                                                        info("Assets/Sword.prefab")};
    // The first Level adds its main bundle 3 and then dependencies 4 and 0. The second Level adds
    // nothing, and Sword adds only bundle 2 because its dependency 0 is already listed.
    EXPECT_EQ(Names(_impl->GetDownloadListByPaths(_manifest, infos, false)),
              (V{"level.bundle", "misc.bundle", "base.bundle", "sword.bundle"}))
        << "shared main bundle and dependencies appear once, where first seen";

    EXPECT_EQ(Names(_impl->GetDownloadListByPaths(_manifest, {info("Assets/Hero.prefab")}, false)),
              (V{"hero.bundle", "base.bundle"}));
    // Hero.prefab shares bundle 1 with HeroCape.prefab, which depends on bundle 2. Only the
    // recursive form looks at that neighbour, so sword is added at the end.
    EXPECT_EQ(Names(_impl->GetDownloadListByPaths(_manifest, {info("Assets/Hero.prefab")}, true)),
              (V{"hero.bundle", "base.bundle", "sword.bundle"}))
        << "recursive adds what the bundle's other main assets need";

    // Changed after initialisation on purpose: the same request now loses base because it has
    // become local.
    setup->Held = {"base.bundle"};
    EXPECT_EQ(Names(_impl->GetDownloadListByPaths(_manifest, {info("Assets/Hero.prefab")}, false)), (V{"hero.bundle"}))
        << "filtered by need of download";
}

TEST_F(PlayModeImplTest, DownloadListByPathsSkipsEntriesItCannotServe) {
    auto setup = NewSetup();
    setup->Remote = true;
    setup->OwnsAll = false;
    // Hero depends on base, so serving Hero.prefab meets a dependency without an owner. Only that
    // dependency may be dropped; hero itself must stay in the list.
    setup->Owned = {"hero.bundle", "sword.bundle"};  // base.bundle belongs to nobody
    Initialize({setup});
    auto invalid = std::make_shared<AssetInfo>("DefaultPackage", "Not found location : Assets/None.prefab");
    // Made from another version of the package: its bundle 2 is not this manifest's sword.bundle.
    auto oldDraft = Draft({Asset("Assets/Old.prefab", 2)}, {Bundle("a.bundle", fmt::format("{:032x}", 50)),
                                                            Bundle("b.bundle", fmt::format("{:032x}", 51)),
                                                            Bundle("c.bundle", fmt::format("{:032x}", 52))});
    // The old info is valid and points at ID 2, which is c.bundle there. Reading that ID in the
    // current manifest would give sword.bundle, which is owned and downloadable, so a mix-up would
    // show as an extra name in the list.
    const auto oldManifest = Build(*oldDraft);
    // The one usable entry comes last, so the builder has to carry on past all three bad ones to
    // reach it.
    const std::vector<std::shared_ptr<AssetInfo>> infos{
        nullptr, invalid, oldManifest->ConvertLocationToAssetInfo("Assets/Old.prefab", nullptr),
        _manifest->ConvertLocationToAssetInfo("Assets/Hero.prefab", nullptr)};

    std::vector<BundleInfo> list;
    ASSERT_NO_THROW(list = _impl->GetDownloadListByPaths(_manifest, infos, false));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"hero.bundle"}));
    EXPECT_EQ(list[0].Manifest(), _manifest);
    EXPECT_TRUE(Log().Contains(LogType::Warning, "Not found location : Assets/None.prefab"));
    EXPECT_TRUE(Log().Contains(
        LogType::Warning,
        "Skipped asset info from another manifest than the one the list is built from : Assets/Old.prefab"));
    EXPECT_TRUE(Log().Contains(LogType::Error, "Skipped a null asset info in the download request !"));
    EXPECT_TRUE(Log().Contains(LogType::Error, "Can not found belong file system : base.bundle"));
}

TEST_F(PlayModeImplTest, ListBuildersDoNotThrowOnBundleIdsOutOfRange) {
    Initialize({NewSetup()});
    // Filled without the final link step, so nothing checked the asset's bundle ID.
    auto manifest = std::make_shared<PackageManifest>();
    manifest->PrepareAssetList(1);
    PackageAsset asset;
    asset.AssetPath = "Assets/Broken.prefab";
    // The bundle list below has zero entries, so any ID is out of range.
    asset.BundleID = 7;
    manifest->FillAsset(std::move(asset), false);
    manifest->PrepareBundleList(0);
    const std::shared_ptr<const PackageManifest> broken = manifest;
    const auto info = broken->ConvertLocationToAssetInfo("Assets/Broken.prefab", nullptr);
    // The path itself resolves, so the info counts as valid and the bad ID is met only when its
    // bundle is looked up.
    ASSERT_FALSE(info->IsInvalid());

    std::vector<BundleInfo> list;
    // Passing true also takes the recursive path, which has to cope with the missing bundle as
    // well.
    EXPECT_NO_THROW(list = _impl->GetDownloadListByPaths(broken, {info}, true));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(Log().Contains(LogType::Error, "Invalid bundle id : 7"));
}

TEST_F(PlayModeImplTest, ImporterListFindsByNameThenGuidThenFileNameAndKeepsRepeats) {
    auto setup = NewSetup();
    setup->Import = {"base.bundle", "hero.bundle", "sword.bundle"};
    Initialize({setup});
    const std::string heroFile = "/in/" + B("hero.bundle").FileName();
    // The keys are tried in order: a given name decides alone, then a GUID, then the file name
    // taken from the path. The first record names base but carries sword's GUID, and must give
    // base.
    const std::vector<SandboxImportFileInfo> records{
        {"/in/a", "base.bundle", B("sword.bundle").BundleGUID()},  // by name only, though a GUID is given
        {"/in/b", "", B("sword.bundle").BundleGUID()},             // by GUID
        {heroFile, "", ""},                                        // by the path's file name
        {heroFile, "", ""},                                        // a repeat stays
        {"", "base.bundle", ""},                                   // no file: skipped
        {"/in/c", "level.bundle", ""},                             // found but no import needed
        {"/in/d", "gone.bundle", ""},
        {"/in/e", "", "ffff"},
        {"/in/nothing.bundle", "", ""},
    };
    EXPECT_EQ(Names(_impl->GetImporterListByFileInfos(_manifest, records)),
              (std::vector<std::string>{"base.bundle", "sword.bundle", "hero.bundle", "hero.bundle"}));
    // Exact equality shows that only the three failed lookups warn, each quoting the key that was
    // used. The record without a file and the level record, which needs no import, are dropped
    // without a warning.
    EXPECT_EQ(Log().Messages(LogType::Warning),
              (std::vector<std::string>{"Not found package bundle, bundle name : gone.bundle",
                                        "Not found package bundle, bundle guid : ffff",
                                        "Not found package bundle, file name : nothing.bundle"}));

    // Plain paths offer nothing but their file name, so the directory part plays no role in the
    // match.
    EXPECT_EQ(Names(_impl->GetImporterListByFilePaths(_manifest, {heroFile, "/x/y/missing"})),
              (std::vector<std::string>{"hero.bundle"}));
    EXPECT_TRUE(Log().Contains(LogType::Warning, "Not found package bundle, file name : missing"));
}

TEST_F(PlayModeImplTest, EveryListIsEmptyWithoutManifest) {
    auto setup = NewSetup();
    setup->Remote = true;
    // With Remote, Unpack and Import set there would be something to list, so the empty results
    // below can only come from the null manifest.
    setup->Unpack = setup->Import = {"base.bundle"};
    Initialize({setup});
    const std::shared_ptr<const PackageManifest> none;
    EXPECT_TRUE(_impl->GetDownloadListByAll(none, {}).empty());
    EXPECT_TRUE(_impl->GetDownloadListByTags(none, {}).empty());
    EXPECT_TRUE(_impl->GetDownloadListByPaths(none, {nullptr}, true).empty());
    EXPECT_TRUE(_impl->GetUnpackListByAll(none).empty());
    EXPECT_TRUE(_impl->GetUnpackListByTags(none, {"hero"}).empty());
    EXPECT_TRUE(_impl->GetImporterListByFilePaths(none, {"/in/base.bundle"}).empty());
}

TEST_F(PlayModeImplTest, DestroyFileSystemDestroysEveryOneAndKeepsTheManifest) {
    auto a = NewSetup();
    auto b = NewSetup();
    Initialize({a, b});
    _impl->SetActiveManifest(_manifest);
    _impl->DestroyFileSystem();
    EXPECT_TRUE(_impl->FileSystems().empty());
    // The play mode has let go of its file systems by now; the setups' Instances still hold them,
    // which keeps the Destroyed flags readable.
    EXPECT_TRUE(a->Instances[0]->Destroyed && b->Instances[0]->Destroyed);
    EXPECT_EQ(_impl->ActiveManifest(), _manifest);
}

TEST(EPlayModeTest, NamesAndValuesAsTextsShowThem) {
    const std::pair<EPlayMode, const char*> cases[] = {
        {EPlayMode::EditorSimulateMode, "EditorSimulateMode"},
        {EPlayMode::OfflinePlayMode, "OfflinePlayMode"},
        {EPlayMode::HostPlayMode, "HostPlayMode"},
        {EPlayMode::WebPlayMode, "WebPlayMode"},
        {EPlayMode::CustomPlayMode, "CustomPlayMode"},
    };
    // The table is in value order, so the index doubles as the expected number. Reordering the
    // enum or the table breaks the check.
    for (int32_t value = 0; value < 5; ++value) {
        EXPECT_EQ(static_cast<int32_t>(cases[value].first), value) << cases[value].second;
        EXPECT_STREQ(EPlayModeName(cases[value].first), cases[value].second);
    }
}

TEST(EditorSimulateModeHelperTest, SimulateBuildNeedsTheNativeEditor) {
    // A try block is used instead of EXPECT_THROW because the message is checked too; FAIL covers
    // the case where nothing is thrown.
    try {
        EditorSimulateModeHelper::SimulateBuild("DefaultPackage");
        FAIL() << "no builder runs on a device";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Only support in native editor platform !");
    }
}

}  // namespace
}  // namespace qel::test
