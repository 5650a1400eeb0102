// Location-keyed loads, the kept handles, preloads and releases.
#include "tests/facade/FacadeFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::test {
namespace {

using engine::LogType;

// Checks loads, preloads and releases addressed by location, on a running start, on the active
// built-in manifest and with no manifest at all. Tests take a facade from Create(), which leaves
// the start running, or from Started(), which returns once it has finished. The facade keeps a
// handle per location, so a later load or release of the same location acts on the earlier one.
// Failures come back as null results, with the reason in LastError().
class EasyPackageLoadTest : public FacadeFixture {};

TEST_F(EasyPackageLoadTest, SyncLoadWaitsForAManifestActivatedThroughTheFacade) {
    const auto facade = Create();
    EXPECT_EQ(facade->Load<engine::AssetObject>("Assets/level.asset"), nullptr) << "the offline start still runs";
    EXPECT_TRUE(Log().Contains(LogType::Warning,
                               "[EasyPackage] not ready yet (offline init still running). Use "
                               "IsValid() to check, or await the async APIs."));
    ASSERT_TRUE(Await(facade->WhenReady()));
    const auto object = facade->Load<engine::AssetObject>("Assets/level.asset");
    ASSERT_NE(object, nullptr) << facade->LastError();
    EXPECT_EQ(object->Text(), "level v1");
    EXPECT_NE(facade->Load("Assets/core.asset"), nullptr) << "the untyped load takes any object";

    EXPECT_EQ(facade->Load<engine::AssetObject>("Assets/none.asset"), nullptr);
    // rfind() from position 0 can match just at the start, so the package's own reason after the
    // prefix is left open.
    EXPECT_EQ(facade->LastError().rfind("Load(\"Assets/none.asset\") failed: ", 0), 0u) << facade->LastError();
    EXPECT_NE(facade->Load<engine::AssetObject>("Assets/level.asset"), nullptr);
    EXPECT_EQ(facade->LastError(), "") << "a finished successful load clears the error";
}

// Two overlapping loads of one location are not merged: the newer releases the older.
TEST_F(EasyPackageLoadTest, ANewerLoadOfTheSameLocationReleasesTheOlderHandle) {
    const auto facade = Started();
    // Both calls come before the first Await(), so the older load is still pending when the newer
    // one takes over its location.
    auto first = facade->LoadAsync<engine::AssetObject>("Assets/level.asset");
    auto second = facade->LoadAsync<engine::AssetObject>("Assets/level.asset");
    ASSERT_TRUE(Await(first));
    EXPECT_EQ(first.Result(), nullptr) << "its handle was released by the newer load";
    ASSERT_TRUE(Await(second));
    ASSERT_NE(second.Result(), nullptr);
    EXPECT_EQ(second.Result()->Text(), "level v1");
}

TEST_F(EasyPackageLoadTest, ReleaseForgetsTheKeptHandleOnce) {
    const auto facade = Started();
    EXPECT_EQ(LoadText(*facade, "Assets/level.asset"), "level v1");
    // This handle comes straight from the package, so the facade has no entry for it although it
    // serves the same location.
    auto handle = facade->UnderlyingPackage()->LoadAssetSync("Assets/level.asset");
    facade->Release("");              // no entry: nothing
    facade->Release("Assets/other");  // no entry: nothing
    facade->Release("Assets/level.asset");
    facade->Release("Assets/level.asset");  // gone: nothing more is released
    EXPECT_TRUE(handle->IsValid()) << "handles the facade did not make are never touched";
    handle->Release();
    facade->ReleaseAll();
    facade->ReleaseAll();  // empty: nothing
    EXPECT_EQ(Log().Count(LogType::Warning), 0u) << "no handle was released twice";
}

TEST_F(EasyPackageLoadTest, PreLoadReportsEachLocationInOrderThenDone) {
    // Not awaited on purpose: the first PreLoad() meets the running start and must wait for it by
    // itself. The later cases reuse the same facade, by then ready.
    const auto facade = Create();
    struct Case {
        std::vector<std::string> locations;
        // Compared exactly, floats included: item i of n reports i/n, so three locations give 1/3,
        // 2/3 and 1, and the closing report repeats 1.
        std::vector<std::pair<float, std::string>> reports;
        const char* what;
    } cases[] = {
        {{"Assets/core.asset", "Assets/level.asset", "Assets/secret.asset"},
         {{1.0f / 3.0f, "Assets/core.asset"},
          {2.0f / 3.0f, "Assets/level.asset"},
          {1.0f, "Assets/secret.asset"},
          {1.0f, "PreLoad done"}},
         "three locations"},
        {{}, {{1.0f, "PreLoad done (empty list)"}}, "an empty list"},
        {{"", ""}, {{1.0f, "PreLoad done"}}, "only empty locations: no per-item report"},
        {{"Assets/none.asset"}, {{1.0f, "Assets/none.asset"}, {1.0f, "PreLoad done"}}, "a failed load still counts"},
    };
    for (const auto& c : cases) {
        Progress progress;
        Get(facade->PreLoad(c.locations, progress.Callback()));
        EXPECT_EQ(progress.Reports, c.reports) << c.what;
    }
}

TEST_F(EasyPackageLoadTest, LoadsWithoutAnActiveManifestFailWithTheirText) {
    // Without the version file the offline start activates no manifest, so no location can be
    // resolved.
    std::filesystem::remove(BuiltinRoot() + "/pkg.version");
    const auto facade = Started();
    Progress progress;
    Get(facade->PreLoad({"Assets/level.asset"}, progress.Callback()));
    // PreLoad() gives up before its first callback; a caller that watches progress alone hears
    // nothing and has to read LastError().
    EXPECT_TRUE(progress.Reports.empty());
    EXPECT_EQ(facade->LastError(), "Package is not valid, PreLoad aborted.");
    EXPECT_EQ(Get(facade->LoadAsync<engine::AssetObject>("Assets/level.asset")), nullptr);
    EXPECT_EQ(facade->LastError(), "Package is not valid. Call NeedsUpdate()+StartDownload() first.");
    EXPECT_TRUE(Log().Contains(LogType::Error, "Package is not valid. Call NeedsUpdate()+StartDownload() first."));
}

}  // namespace
}  // namespace qel::test
