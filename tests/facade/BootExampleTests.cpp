// The README's boot code after a download that failed: the newer manifest
// may stay active without its bundles, so the game goes back to the version
// it ran before, and its assets load again.
#include "core/package/ResourcePackage.h"
#include "tests/facade/FacadeFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace qel::test {
namespace {

class BootExampleTest : public FacadeFixture {
public:
    void SetUp() override {
        FacadeFixture::SetUp();
        StartServer();
    }
};

TEST_F(BootExampleTest, AFailedDownloadGoesBackToTheVersionRunBefore) {
    const PackageBundle level = BundleOf(*_v2, "level.bundle");
    _server->AddFault("/" + level.FileName(), 0, ContentFault::Status(500));
    const auto facade = Started();
    const std::string before = facade->UnderlyingPackage()->GetPackageVersion();
    ASSERT_EQ(before, "v1");
    ASSERT_TRUE(Get(facade->NeedsUpdate()));
    Get(facade->StartDownload(nullptr, false, 8, 0));
    ASSERT_FALSE(facade->LastError().empty()) << "the download must fail for this case";
    EXPECT_EQ(facade->UnderlyingPackage()->GetPackageVersion(), "v2") << "the newer manifest stays active";

    EXPECT_TRUE(Get(facade->ActivateManifestVersionAsync(before))) << facade->LastError();
    EXPECT_EQ(facade->UnderlyingPackage()->GetPackageVersion(), "v1");
    EXPECT_EQ(LoadText(*facade, "Assets/level.asset"), "level v1");
}

// A load that failed on the newer manifest must not stick to the location.
TEST_F(BootExampleTest, ALoadThatFailedOnTheNewerManifestLoadsAgainAfterGoingBack) {
    const PackageBundle level = BundleOf(*_v2, "level.bundle");
    _server->AddFault("/" + level.FileName(), 0, ContentFault::Status(500));
    const auto facade = Started();
    ASSERT_TRUE(Get(facade->NeedsUpdate()));
    Get(facade->StartDownload(nullptr, false, 8, 0));
    ASSERT_EQ(facade->UnderlyingPackage()->GetPackageVersion(), "v2");
    EXPECT_EQ(LoadText(*facade, "Assets/level.asset"), "null") << "its bundle is missing";

    ASSERT_TRUE(Get(facade->ActivateManifestVersionAsync("v1"))) << facade->LastError();
    EXPECT_EQ(LoadText(*facade, "Assets/level.asset"), "level v1") << facade->LastError();
}

}  // namespace
}  // namespace qel::test
