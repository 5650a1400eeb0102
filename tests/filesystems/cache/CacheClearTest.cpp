/*
 * Runs clear modes of the cache file system against real files and checks what is left on disk and
 * on record. A test first writes numbered bundle folders and starts a file system over them,
 * because the start-up is what turns folders into records. It then builds a manifest from the same
 * bundle numbers, runs one clear and compares the surviving numbers or file names with an exact
 * set. The number n ties the parts together: Hash(n) names both the cached folder and the manifest
 * entry. Refusals are checked twice, by error text and by an unchanged file count.
 */
#include "core/filesystem/ClearCacheFilesOptions.h"
#include "filesystems/cache/ClearCacheBundleFilesOperationBase.h"
#include "tests/core/manifest/ManifestFixtures.h"
#include "tests/filesystems/cache/CacheFixture.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qel::test {
namespace {

namespace fs = std::filesystem;

// Bundles are handled by small numbers here, so an expectation such as {2, 4} reads as a set of
// bundles instead of a list of hashes. What a test writes straight into the folder after
// StartWithBundles is on disk but not on record, which some tests rely on.
class CacheClearTest : public CacheFixture {
public:
    // Caches bundles 1..count and starts a file system over them.
    std::shared_ptr<DefaultCacheFileSystem> StartWithBundles(int count) {
        // The folders must exist before Start, whose scan creates the records. Writing them again
        // also restores bundles that an earlier clear in the same test deleted, so a test may call
        // this in a loop and get the full count back each time.
        for (int n = 1; n <= count; ++n) WriteCached(Hash(n), Content(64, static_cast<uint8_t>(n)));
        auto fileSystem = Create();
        Start(fileSystem);
        EXPECT_EQ(fileSystem->FileCount(), count);
        return fileSystem;
    }

    // Bundle n of the manifest has the hash of cached bundle n; asset
    // "asset<n>" lives in it and depends on bundle 0's neighbour.
    std::shared_ptr<const PackageManifest> ManifestOf(const std::vector<int>& bundles,
                                                      const std::map<int, std::vector<std::string>>& tags = {},
                                                      const std::string& version = "2") {
        // A bundle's id is its position in this list, not its number. For {1, 2, 3, 4, 6}, bundle
        // 3 gets id 2, and asset3 has main bundle id 2 and dependency id 1, which is bundle 2. The
        // first asset has no predecessor and so names its own bundle, id 0.
        std::vector<PackageBundle> bundleList;
        std::vector<PackageAsset> assets;
        for (const int n : bundles) {
            const auto found = tags.find(n);
            // The qualified name is needed: the fixture has a member function Bundle that would
            // hide the free one from the manifest fixtures.
            bundleList.push_back(qel::test::Bundle("b" + std::to_string(n) + ".bundle", Hash(n), {},
                                                   found == tags.end() ? std::vector<std::string>{} : found->second));
            const int32_t id = static_cast<int32_t>(bundleList.size() - 1);
            assets.push_back(Asset("Assets/asset" + std::to_string(n) + ".prefab", id, "asset" + std::to_string(n), {},
                                   {}, {id == 0 ? 0 : id - 1}));
        }
        auto draft = Draft(std::move(assets), std::move(bundleList));
        // Assets can then be named by address, such as "asset3", where the asset path is
        // "Assets/asset3.prefab". The tests that clear by location pass these short names.
        draft->EnableAddressable = true;
        draft->PackageName = "pkg";
        draft->PackageVersion = version;
        return Build(*draft);
    }

    // Runs a clear to its end through the scheduler and returns the finished operation, whatever
    // its status, so callers check success or the error themselves. With param left out the
    // options carry an empty std::any. A null manifest is passed through as it is, since several
    // tests ask for exactly that.
    std::shared_ptr<FSClearCacheFilesOperation> Clear(const std::shared_ptr<DefaultCacheFileSystem>& fileSystem,
                                                      const std::shared_ptr<const PackageManifest>& manifest,
                                                      const std::string& mode, std::any param = {}) {
        auto op = fileSystem->ClearCacheFilesAsync(manifest, ClearCacheFilesOptions{mode, std::move(param)});
        OperationSystem::StartOperation("pkg", op);
        // The frame limit turns an operation that does not finish into a failed expectation
        // instead of a hanging test.
        for (int frame = 0; frame < 1000 && !op->IsDone(); ++frame) QelAssets::Update();
        EXPECT_TRUE(op->IsDone());
        return op;
    }

    // The numbers of the bundles still recorded.
    std::set<int> Cached(const DefaultCacheFileSystem& fileSystem, int upTo = 12) const {
        // Asks the records, not the disk, and probes Hash(1) to Hash(upTo). A recorded bundle with
        // any other hash does not show up here; tests that care about the total use FileCount as
        // well.
        std::set<int> found;
        for (int n = 1; n <= upTo; ++n)
            if (fileSystem.IsRecordBundleFile(Hash(n))) found.insert(n);
        return found;
    }

    std::string ManifestFile(const std::string& name) const { return Root() + "/ManifestFiles/" + name; }
    // Lists the top level of the manifest folder, subfolders included by name but not entered.
    // Comparing the whole set catches a file that should have gone as well as one that should have
    // stayed.
    std::set<std::string> ManifestFolder() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(Root() + "/ManifestFiles"))
            names.insert(entry.path().filename().string());
        return names;
    }
};

// Pins the order and the pacing of a full clear: records are taken from the back of the list, and
// a spent time slice ends the update after one deletion. Ten bundles therefore need ten updates,
// with progress 0.1, 0.2 and so on up to 1.0.
TEST_F(CacheClearTest, AllBundlesGoFromTheEndOneDeletionPerUpdateWhenTheSliceIsSpent) {
    const auto fileSystem = StartWithBundles(10);
    // Both files are planted after the start-up, so the file system holds no record of them. The
    // clear works from records, which is why they are expected to survive.
    WriteText(Root() + "/BundleFiles/zz/unrecorded/__data", "x");
    WriteText(Root() + "/TempFiles/" + Hash(11), "partial");

    // A slice of 0 is spent after every deletion. The test is the frame
    // here (the scheduler would not start an update in a spent slice).
    OperationSystem::SetMaxTimeSlice(0);
    auto op = fileSystem->ClearCacheFilesAsync(nullptr, ClearCacheFilesOptions{"ClearAllBundleFiles", {}});
    // Taken before the operation starts, because the list shrinks as bundles go. Its back and
    // front tell which bundle the first update must delete and which it must still leave.
    const std::vector<std::string> recorded = fileSystem->GetAllCachedBundleGUIDs();
    op->StartOperation();
    std::vector<float> progress;
    for (int update = 0; update < 20 && !op->IsDone(); ++update) {
        op->UpdateOperation();
        // True just after the first update, when one deletion has been made and the other nine
        // records are still there. Record and folder of the deleted bundle must be gone together.
        if (progress.empty()) {
            EXPECT_FALSE(fileSystem->IsRecordBundleFile(recorded.back())) << "the last entry goes first";
            EXPECT_FALSE(Exists(BundleFolder(recorded.back())));
            EXPECT_TRUE(fileSystem->IsRecordBundleFile(recorded.front()));
        }
        progress.push_back(op->Progress());
    }
    EXPECT_EQ(op->Status(), EOperationStatus::Succeeded);
    ASSERT_EQ(progress.size(), 10u) << "one deletion per update";
    // The value after update i + 1 is (i + 1) / 10, so a jump, a repeat or a late start of the
    // progress fails here.
    for (size_t i = 0; i < progress.size(); ++i) EXPECT_FLOAT_EQ(progress[i], static_cast<float>(i + 1) / 10.0f);
    EXPECT_EQ(fileSystem->FileCount(), 0);
    // The slice has to be opened again before the restart below: Start goes through the scheduler,
    // which begins no update in a spent slice.
    OperationSystem::SetMaxTimeSlice(std::numeric_limits<int64_t>::max());

    // Kept: unrecorded folders, temporary files, the manifest folder.
    EXPECT_TRUE(Exists(Root() + "/BundleFiles/zz/unrecorded/__data"));
    EXPECT_TRUE(Exists(Root() + "/TempFiles/" + Hash(11)));
    EXPECT_TRUE(Exists(Root() + "/ManifestFiles/ApplicationFootPrint.bytes"));
    // A restart on the same folder finds none of the cleared bundles.
    const auto restarted = Create();
    Start(restarted);
    // Cached looks for Hash(1) to Hash(12), so this covers the ten cleared bundles and is
    // independent of what the start-up does with the unrecorded folder.
    EXPECT_EQ(Cached(*restarted), std::set<int>{});

    // An empty cache is cleared at once.
    const auto empty = Clear(restarted, nullptr, "ClearAllBundleFiles");
    EXPECT_EQ(empty->Status(), EOperationStatus::Succeeded);
    EXPECT_FLOAT_EQ(empty->Progress(), 1.0f);
}

// The manifest lists 2, 4 and 7 while 1 to 5 are cached. So 1, 3 and 5 go, 2 and 4 stay, and 7,
// listed but not cached, changes nothing. Without a manifest no bundle can be told to be unused,
// and the clear fails before it deletes; otherwise a missing manifest would empty the cache.
TEST_F(CacheClearTest, UnusedBundlesAreTheOnesTheManifestDoesNotList) {
    const auto fileSystem = StartWithBundles(5);
    const auto none = Clear(fileSystem, nullptr, "ClearUnusedBundleFiles");
    EXPECT_EQ(none->Status(), EOperationStatus::Failed);
    EXPECT_EQ(none->Error(), "Can not found active package manifest !");
    EXPECT_EQ(fileSystem->FileCount(), 5) << "nothing deleted without a manifest";

    const auto op = Clear(fileSystem, ManifestOf({2, 4, 7}), "ClearUnusedBundleFiles");
    EXPECT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
    EXPECT_EQ(Cached(*fileSystem), (std::set<int>{2, 4}));
    EXPECT_FALSE(Exists(BundleFolder(Hash(1))));
    EXPECT_TRUE(Exists(BundleFolder(Hash(2))));
}

// Deleting dependencies along with the main bundle would take bundles that other assets may share.
// Bundle 5 is cached but not in the manifest, so no location can reach it and it stays too.
TEST_F(CacheClearTest, ByLocationsDeletesOnlyTheMainBundleOfEachNamedAsset) {
    const auto fileSystem = StartWithBundles(5);
    const auto manifest = ManifestOf({1, 2, 3, 4, 6});
    const auto op = Clear(fileSystem, manifest, "ClearBundleFilesByLocations",
                          std::vector<std::string>{
                              "asset3",         // its main bundle goes, its dependency (bundle 2) stays
                              "asset3",         // named twice: the second deletion finds no record
                              "no/such/asset",  // adds nothing
                              "asset6",         // main bundle not cached: a no-op
                          });
    EXPECT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
    EXPECT_EQ(Cached(*fileSystem), (std::set<int>{1, 2, 4, 5}));

    // Here the parameter is a valid single text, so the missing manifest is the sole reason to
    // fail. The count stays at the 4 left by the first clear.
    const auto none = Clear(fileSystem, nullptr, "ClearBundleFilesByLocations", std::string("asset1"));
    EXPECT_EQ(none->Error(), "Can not found active package manifest !");
    EXPECT_EQ(fileSystem->FileCount(), 4);
}

// The parameter travels as std::any, so the operation must recognise the stored type at run time.
// The first half runs the accepted forms to one common result, the second half the refused ones
// with their error texts.
TEST_F(CacheClearTest, ByTagsTakesTextsInEveryFormAndNamesOtherTypesReadably) {
    const std::map<int, std::vector<std::string>> tags = {{1, {"hd"}}, {2, {"ui", "hd"}}, {3, {"ui"}}};
    // std::any stores decayed types: the literal "hd" arrives as const char*, not as std::string,
    // and needs its own handling. The tag "none" belongs to no bundle and must neither match nor
    // fail the clear.
    const std::vector<std::pair<const char*, std::any>> forms = {
        {"one text", std::string("hd")},
        {"a literal", "hd"},
        {"a list", std::vector<std::string>{"hd", "none"}},
        {"an array of literals", std::vector<const char*>{"none", "hd"}},
        {"an array of views", std::vector<std::string_view>{"hd"}},
    };
    for (const auto& [what, param] : forms) {
        const auto fileSystem = StartWithBundles(5);  // the cleared ones written again
        // Bundle 5 is cached and tagged nowhere; bundle 4 is not in the manifest.
        const auto op = Clear(fileSystem, ManifestOf({1, 2, 3, 5}, tags), "ClearBundleFilesByTags", param);
        EXPECT_EQ(op->Status(), EOperationStatus::Succeeded) << what << " : " << op->Error();
        // Tag "hd" is on bundles 1 and 2, so these go. Bundle 2 also has "ui", which shows that
        // one matching tag is enough. Bundle 3 has just "ui" and stays.
        EXPECT_EQ(Cached(*fileSystem), (std::set<int>{3, 4, 5})) << what;
    }

    // The naming rule of "Invalid clear param : ": the demangled type,
    // namespaces kept, the standard library's inline ABI namespace left out.
    const auto fileSystem = StartWithBundles(5);
    // Three different values count as null: an empty std::any, one that holds nullptr, and one
    // that holds a null const char*. The last has an accepted type, so the pointer itself must be
    // tested before it is read as text.
    const std::vector<std::pair<std::any, std::string>> refused = {
        {std::any(), "Clear param is null !"},
        {std::any(nullptr), "Clear param is null !"},
        {std::any(static_cast<const char*>(nullptr)), "Clear param is null !"},
        {std::any(42), "Invalid clear param : int"},
        {std::any(1.5), "Invalid clear param : double"},
        {std::any(std::vector<int>{1}), "Invalid clear param : std::vector<int, std::allocator<int> >"},
        {std::any(std::map<std::string, int>{}),
         "Invalid clear param : std::map<std::basic_string<char, std::char_traits<char>, std::allocator<char> >, int, "
         "std::less<std::basic_string<char, std::char_traits<char>, std::allocator<char> > >, "
         "std::allocator<std::pair<std::basic_string<char, std::char_traits<char>, std::allocator<char> > const, int> "
         "> >"},
        {std::any(ClearCacheFilesOptions{}), "Invalid clear param : qel::ClearCacheFilesOptions"},
    };
    for (const auto& [param, error] : refused) {
        // Both modes take the same kinds of parameter and must refuse with the same text. One file
        // system serves all sixteen runs, so a deletion in any of them shows in the final count.
        for (const char* mode : {"ClearBundleFilesByTags", "ClearBundleFilesByLocations"}) {
            const auto op = Clear(fileSystem, ManifestOf({1, 2}, tags), mode, param);
            EXPECT_EQ(op->Status(), EOperationStatus::Failed);
            EXPECT_EQ(op->Error(), error) << mode;
        }
    }
    EXPECT_EQ(fileSystem->FileCount(), 5) << "a refused parameter deletes nothing";
}

// This mode needs no manifest, hence the null. It takes the rollback file and the temporary file
// along with the versions, but leaves subfolders alone: "sub" is still listed afterwards.
TEST_F(CacheClearTest, AllManifestFilesLeaveExactlyTheFootprint) {
    const auto fileSystem = StartWithBundles(1);
    for (const char* name : {"pkg_1.bytes", "pkg_1.hash", "pkg_2.bytes", "LastValidPackageVersion.bytes", "x.temp"})
        WriteText(ManifestFile(name), "1");
    WriteText(ManifestFile("sub/kept.txt"), "1");
    const auto op = Clear(fileSystem, nullptr, "ClearAllManifestFiles");
    EXPECT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
    EXPECT_EQ(ManifestFolder(), (std::set<std::string>{"ApplicationFootPrint.bytes", "sub"}));
    EXPECT_EQ(fileSystem->FileCount(), 1) << "bundles are not touched";
}

TEST_F(CacheClearTest, UnusedManifestFilesKeepTheActiveVersionAndTheRollbackPoint) {
    const auto fileSystem = StartWithBundles(1);
    const std::set<std::string> versions = {"pkg_1.bytes", "pkg_1.hash",  "pkg_2.bytes",
                                            "pkg_2.hash",  "pkg_3.bytes", "pkg_3.hash"};
    struct Case {
        const char* what;
        std::string lastValid;  // empty: no file
        std::set<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"no rollback file", "", {"pkg_2.bytes", "pkg_2.hash"}},
        {"rollback names the active version with a line end",
         "2\n",
         {"pkg_2.bytes", "pkg_2.hash", "LastValidPackageVersion.bytes"}},
        // The rollback point survives although another version is active
        // (the file used to be deleted here, and with it the way back).
        {"rollback names an older version",
         "1",
         {"pkg_1.bytes", "pkg_1.hash", "pkg_2.bytes", "pkg_2.hash", "LastValidPackageVersion.bytes"}},
        {"rollback text breaks the version rule", "../3", {"pkg_2.bytes", "pkg_2.hash"}},
    };
    for (const auto& c : cases) {
        // The previous case deleted some of these, so the six files are written again for each
        // case.
        for (const auto& name : versions) WriteText(ManifestFile(name), "x");
        // The name starts like a file of the active version, but it is not one of that version's
        // two files. A match by prefix would wrongly keep it; no case lists it as kept.
        WriteText(ManifestFile("pkg_2.bytes.17-3.temp"), "left by a crash");
        std::error_code ec;
        // A case that keeps the rollback file would otherwise pass it on to a case that expects
        // none. The error code absorbs the situation where there is nothing to remove.
        fs::remove(ManifestFile("LastValidPackageVersion.bytes"), ec);
        if (!c.lastValid.empty()) WriteText(ManifestFile("LastValidPackageVersion.bytes"), c.lastValid);
        const auto op = Clear(fileSystem, ManifestOf({1}, {}, "2"), "ClearUnusedManifestFiles");
        EXPECT_EQ(op->Status(), EOperationStatus::Succeeded) << c.what << " : " << op->Error();
        auto expected = c.kept;
        // The footprint survives in each case, so it is added here instead of being repeated in
        // the table.
        expected.insert("ApplicationFootPrint.bytes");
        EXPECT_EQ(ManifestFolder(), expected) << c.what;
    }
    const auto none = Clear(fileSystem, nullptr, "ClearUnusedManifestFiles");
    EXPECT_EQ(none->Error(), "Can not found active package manifest !");
}

}  // namespace
}  // namespace qel::test
