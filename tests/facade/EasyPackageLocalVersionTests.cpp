// Cached-version activation and the last-valid-version file.
#include "core/package/ResourcePackage.h"
#include "tests/facade/FacadeFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qel::test {
namespace {

namespace fs = std::filesystem;
using engine::LogType;

// Tests returning to a version from files on disk: ReadLastValidPackageVersion() reads the
// recorded name, and ActivateManifestVersionAsync() switches the package to that version from the
// built-in files or the cache. StartDownload() writes the record after an update is complete.
// Restart() keeps the folders, so what a later start knows comes from disk. An activation that
// returns false must leave the manifest that was active before in place.
class EasyPackageLocalVersionTest : public FacadeFixture {
public:
    // Compares the start of each warning, because the rest can hold paths or system error text
    // that differs between machines.
    bool WarnedWith(const std::string& prefix) {
        for (const auto& message : Log().Messages(LogType::Warning))
            if (message.rfind(prefix, 0) == 0) return true;
        return false;
    }
    // v2 downloaded and recorded, then a restart on the same folders with the server gone.
    std::shared_ptr<EasyPackage> RestartedAfterUpdateToV2() {
        StartServer();
        {
            // The inner block lets go of this facade before Restart(), so the old one does not
            // live on beside its successor.
            const auto facade = Started();
            Get(facade->StartDownload());
            EXPECT_EQ(LastValid(), "v2") << facade->LastError();
        }
        Restart();
        // With the server gone before the new start, whatever the test activates or loads
        // afterwards must come from the built-in files or the cache.
        _server.reset();
        // The start activates the built-in v1 even though v2 is recorded; a test that wants v2 has
        // to activate it itself.
        return Started();
    }
};

TEST_F(EasyPackageLocalVersionTest, TheRecordedVersionIsReadTrimmedWhateverItsEncoding) {
    const auto facade = Started();
    EXPECT_EQ(facade->ReadLastValidPackageVersion(), "") << "no file, no version";
    struct Case {
        // The cases with zero bytes pass their length, since a plain literal would end at the
        // first zero: mark FF FE plus three two-byte characters makes 8. The literals are split
        // before the 2 because \0 followed by 2 would be read as one octal escape.
        std::string bytes;
        const char* what;
    } cases[] = {
        {"v2", "plain"},
        {" v2\r\n", "written by hand with a line end"},
        {"\xEF\xBB\xBFv2", "UTF-8 mark"},
        {std::string("\xFF\xFEv\0"
                     "2\0\n\0",
                     8),
         "UTF-16 little-endian mark"},
        {std::string("\xFE\xFF\0v\0"
                     "2",
                     6),
         "UTF-16 big-endian mark"},
        {std::string("\xFF\xFE\0\0v\0\0\0"
                     "2\0\0\0",
                     12),
         "UTF-32 little-endian mark"},
        {std::string("\0\0\xFE\xFF\0\0\0v\0\0\0"
                     "2",
                     12),
         "UTF-32 big-endian mark"},
    };
    // The UTF-32 little-endian mark FF FE 00 00 begins with the UTF-16 one, so a reader has to
    // test the longer mark first. One facade serves all cases, which also shows that the file is
    // read again on each call.
    for (const auto& c : cases) {
        WriteText(LastValidPath(), c.bytes);
        EXPECT_EQ(facade->ReadLastValidPackageVersion(), "v2") << c.what;
    }
}

TEST_F(EasyPackageLocalVersionTest, SavingGoesThroughTheTemporaryFileAndKeepsTheOldOneOnFailure) {
    StartServer();
    // The server offers the version that is already built in, so no bundle has to be fetched and
    // the calls below are about saving the record.
    WriteText(ServeRoot() + "/pkg.version", "v1");
    const auto facade = Started();
    WriteText(LastValidPath(), "old");
    // A folder where the temporary file must go: the write fails.
    fs::create_directories(LastValidPath() + ".tmp/blocked");
    // The nested folder keeps the .tmp folder non-empty, so a plain remove before the write could
    // not clear the way either.
    Get(facade->StartDownload());
    EXPECT_TRUE(WarnedWith("[EasyPackage] save cached manifest version failed: "));
    EXPECT_EQ(LastValid(), "old") << "the previous content stays";

    fs::remove_all(LastValidPath() + ".tmp");
    // A leftover longer than the version shows whether the next save replaces the content:
    // appending would give "left overv1", and overwriting without truncation would leave a tail.
    WriteText(LastValidPath() + ".tmp", "left over");
    Get(facade->StartDownload());
    // The second save finds the record already in place, so replacing an existing file has to work
    // too.
    Get(facade->StartDownload());
    EXPECT_EQ(LastValid(), "v1") << "saved twice: one file, exactly the version";
    EXPECT_FALSE(fs::exists(LastValidPath() + ".tmp"));
}

TEST_F(EasyPackageLocalVersionTest, TheBuiltinVersionActivatesWithoutTheCache) {
    const auto facade = RestartedAfterUpdateToV2();
    // Activating v2 first makes the step to v1 a real switch; right after the start v1 is active
    // already and the call would have nothing to do.
    ASSERT_TRUE(Get(facade->ActivateManifestVersionAsync("v2")));
    ASSERT_TRUE(Get(facade->ActivateManifestVersionAsync("v1")));
    EXPECT_EQ(facade->UnderlyingPackage()->GetPackageVersion(), "v1");
    EXPECT_FALSE(WarnedWith("[ResourceRelease][LocalManifest] cache-missing"));
    EXPECT_TRUE(Log().Contains(LogType::Log, "[ResourceRelease][LocalManifest] ready package=pkg, version=v1"));
    EXPECT_EQ(LoadText(*facade, "Assets/level.asset"), "level v1");
    EXPECT_TRUE(Get(facade->ActivateManifestVersionAsync("v1"))) << "already active";
}

TEST_F(EasyPackageLocalVersionTest, AMissingCachedManifestDeletesOnlyARecordOfThatVersion) {
    const std::string begin =
        "[ResourceRelease][LocalManifest] begin package=pkg, requested=v2, builtin=v1, cache=" + CacheRoot() +
        "/ManifestFiles, initError=";
    struct Case {
        // What the record holds before the activation; the next field is what LastValid() must
        // give after it, where "(none)" stands for no file.
        const char* recorded;
        const char* left;
        const char* what;
    } cases[] = {
        {"v2", "(none)", "the record names the missing version"},
        {"v9", "v9", "another version stays a restart point"},
    };
    for (const auto& c : cases) {
        Restart();
        const auto facade = Started();
        // A cached version needs both its .hash and its .bytes file. With one alone it counts as
        // missing, and the warning names both paths.
        WriteText(CacheManifestPath("v2", ".hash"), "00");  // the hash without its manifest
        WriteText(LastValidPath(), c.recorded);
        EXPECT_FALSE(Get(facade->ActivateManifestVersionAsync("v2"))) << c.what;
        EXPECT_EQ(LastValid(), c.left) << c.what;
        EXPECT_TRUE(Log().Contains(LogType::Log, begin)) << c.what;
        EXPECT_TRUE(Log().Contains(LogType::Warning,
                                   "[ResourceRelease][LocalManifest] cache-missing package=pkg, "
                                   "version=v2, hash=" +
                                       CacheManifestPath("v2", ".hash") +
                                       ", manifest=" + CacheManifestPath("v2", ".bytes")))
            << c.what;
        EXPECT_EQ(facade->UnderlyingPackage()->GetPackageVersion(), "v1") << c.what;
    }
}

TEST_F(EasyPackageLocalVersionTest, AnEmptyOrMalformedVersionActivatesNothing) {
    fs::remove(BuiltinRoot() + "/pkg.version");  // no built-in version either
    const auto facade = Started();
    // Nothing, a path that climbs out of the folder, and blanks around a name. The blanks are not
    // trimmed here, unlike in the text read from the record file.
    for (const char* version : {"", "../v2", " v2 "}) {
        auto activation = facade->ActivateManifestVersionAsync(version);
        ASSERT_TRUE(Await(activation));
        // Refusal is a plain false and not an exception, so boot code can pass on whatever it read
        // without a try block.
        EXPECT_FALSE(activation.IsFaulted()) << "'" << version << "'";
        EXPECT_FALSE(activation.Result()) << "'" << version << "'";
    }
    EXPECT_FALSE(WarnedWith("[ResourceRelease][LocalManifest] activate-failed"));
    EXPECT_FALSE(facade->IsLocallyAvailable());
}

TEST_F(EasyPackageLocalVersionTest, ACachedVersionWithMissingBundlesGivesBackThePreviousManifest) {
    const auto facade = RestartedAfterUpdateToV2();
    // Removes the bundle's whole cache folder, not just the one file that CacheBundlePath() names.
    fs::remove_all(fs::path(CacheBundlePath(BundleOf(*_v2, "extra.bundle"))).parent_path());
    Restart();  // the cache's start-up scan sees the bundle gone
    const auto restarted = Started();
    // Taken before the activation, because missing bundles are told by the false result and a
    // warning while LastError() keeps its earlier value.
    const auto lastError = restarted->LastError();
    EXPECT_FALSE(Get(restarted->ActivateManifestVersionAsync("v2")));
    const PackageBundle extra = BundleOf(*_v2, "extra.bundle");
    // One file is missing: core.bundle is unchanged and built in, level.bundle is still cached,
    // and extra.bundle was deleted above. The byte count is therefore the size of extra.bundle
    // alone.
    EXPECT_TRUE(Log().Contains(
        LogType::Warning, "[ResourceRelease][LocalManifest] bundles-missing package=pkg, version=v2, files=1, bytes=" +
                              std::to_string(extra.FileSize) + ", builtin=" + BuiltinRoot() + ", cache=" + CacheRoot() +
                              "/BundleFiles"));
    EXPECT_EQ(restarted->UnderlyingPackage()->GetPackageVersion(), "v1") << "the complete manifest is active again";
    EXPECT_EQ(LoadText(*restarted, "Assets/level.asset"), "level v1");
    EXPECT_EQ(restarted->LastError(), lastError);
}

TEST_F(EasyPackageLocalVersionTest, BundlesWithAnExcludedTagDoNotCountAsMissing) {
    StartServer();
    const auto v3 = ServeTagged("v3",
                                {{"core.bundle", "Assets/core.asset", "core v1"},
                                 {"level.bundle", "Assets/level.asset", "level v3"},
                                 {"dlc.bundle", "Assets/dlc.asset", "dlc v3"}},
                                {{"dlc.bundle", {"dlc"}}});
    {
        const auto facade = Started();
        // No tag is excluded here, so the dlc bundle is downloaded as well and v3 is recorded as
        // complete.
        Get(facade->StartDownload());
        ASSERT_EQ(LastValid(), "v3") << facade->LastError();
    }
    fs::remove_all(fs::path(CacheBundlePath(BundleOf(*v3, "dlc.bundle"))).parent_path());
    Restart();
    _server.reset();
    const auto facade = Started();
    EXPECT_FALSE(Get(facade->ActivateManifestVersionAsync("v3"))) << "the dlc bundle is missing";
    // The same files on disk now pass, because the tag takes the dlc bundle out of the count. It
    // is still absent; the version just runs without it.
    EXPECT_TRUE(Get(facade->ActivateManifestVersionAsync("v3", {"dlc"})));
    EXPECT_EQ(LoadText(*facade, "Assets/level.asset"), "level v3");
}

}  // namespace
}  // namespace qel::test
