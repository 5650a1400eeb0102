// The registry, the content-server addresses and the offline start.
#include "core/package/ResourcePackage.h"
#include "core/utility/QelAssetSettings.h"
#include "engine/runtime/Resources.h"
#include "tests/facade/FacadeFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace qel::test {
namespace {

namespace fs = std::filesystem;
using engine::LogType;

// Covers finding facades by name, building server addresses, and what the offline start leaves
// behind for good, absent and broken built-in files. EasyPackage::Create() registers a facade and
// sets its start going; the start needs frames, so state is read after WhenReady() or Started().
// IsInitDone() tells that the start has ended, while HasBuiltinAssets(), IsLocallyAvailable() and
// LastError() tell how. Tests change the built-in files before they make the facade, because the
// start reads them.
class EasyPackageStartTest : public FacadeFixture {};

TEST_F(EasyPackageStartTest, RegistryKeepsTheFirstFacadeAndWrapsTheGamesPackage) {
    // Caught by hand because the text is checked as well as the type; ADD_FAILURE() is reached
    // when nothing was thrown.
    try {
        (void)EasyPackage::Create("http://host", "");
        ADD_FAILURE() << "an empty name is an argument error";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "packageName is null or empty");
    }
    EXPECT_EQ(EasyPackage::TryGet(""), nullptr) << "nothing registered";

    // The package has to exist before the first Create(), otherwise the facade would have nothing
    // of the game's to adopt.
    const auto gamePackage = QelAssets::CreatePackage("pkg");
    const auto first = EasyPackage::Create("http://first//", "pkg");
    const auto second = EasyPackage::Create("http://second", "pkg");
    EXPECT_EQ(first, second) << "the first Create decides";
    EXPECT_EQ(first->CdnUrl(), "http://first");
    EXPECT_EQ(first->UnderlyingPackage(), gamePackage) << "the game's package keeps its identity";
    EXPECT_EQ(EasyPackage::TryGet("pkg"), first);
    EXPECT_EQ(EasyPackage::TryGet("PKG"), nullptr) << "names compare exactly";
    // Lets the start finish, so the reset below meets an idle facade; a reset during the start has
    // its own test further down.
    EXPECT_TRUE(Await(first->WhenReady()));

    Restart();
    EXPECT_EQ(EasyPackage::TryGet("pkg"), nullptr) << "the library's reset forgets facades";
}

TEST_F(EasyPackageStartTest, AddressesAreTheRootWithoutTrailingSlashesPlusTheFileName) {
    struct Case {
        const char* root;
        const char* url;
    } cases[] = {
        {"http://cdn/game", "http://cdn/game/pkg_v2.hash"},     // as given
        {"http://cdn/game///", "http://cdn/game/pkg_v2.hash"},  // every trailing "/" goes
        {"", "/pkg_v2.hash"},                                   // no root
    };
    for (const auto& c : cases) {
        EasyPackage::CdnRemoteServices services(c.root);
        EXPECT_EQ(services.GetRemoteMainURL("pkg_v2.hash"), c.url) << c.root;
        EXPECT_EQ(services.GetRemoteFallbackURL("pkg_v2.hash"), c.url) << "no separate fallback: " << c.root;
    }
}

// Boot code awaits the start while only the registry holds the facade.
Task<void> AwaitStartThroughTheRegistry(bool& resumed) {
    // The shared pointer from TryGet() is gone at the end of this statement, so the coroutine
    // itself does not keep the facade alive while it is suspended.
    const auto& ready = EasyPackage::TryGet("pkg")->WhenReady();
    co_await ready;
    resumed = true;
}
Task<void> AwaitStartDirectly(std::weak_ptr<EasyPackage> facade, bool& resumed) {
    // Here the pointer from lock() is a temporary of the awaiting expression, so it stays in the
    // coroutine frame until the wait is over. The weak pointer passed in owns nothing.
    co_await facade.lock()->WhenReady();
    resumed = true;
}

// A reset (or the host's shutdown) forgets the facade while the start still
// runs: every coroutine awaiting it resumes on live memory.
TEST_F(EasyPackageStartTest, WhenReadyIsAwaitableAcrossAReset) {
    // The coroutines hold references to these flags, so the flags must outlive both tasks.
    bool throughRegistry = false, directly = false;
    (void)Create();
    // The pointer returned by Create() was dropped, which leaves the registry as the lasting owner
    // that Restart() then clears.
    auto first = AwaitStartThroughTheRegistry(throughRegistry);
    auto second = AwaitStartDirectly(EasyPackage::TryGet("pkg"), directly);
    ASSERT_FALSE(first.IsDone()) << "the start waits for frames";
    Restart();
    // Nothing is awaited after Restart(), so the reset itself must have resumed both coroutines.
    // The flags show that they ran past their co_await, which IsDone() alone would not prove.
    EXPECT_TRUE(first.IsDone() && throughRegistry);
    EXPECT_TRUE(second.IsDone() && directly);
}

TEST_F(EasyPackageStartTest, OfflineStartActivatesTheBuiltinVersionWithoutTheServer) {
    // The server runs so that its empty request list at the end means something; with no server,
    // an attempted request would leave no trace.
    StartServer();
    WriteText(BuiltinRoot() + "/pkg.version", "  v1\r\n");
    const auto facade = Create();
    EXPECT_FALSE(facade->IsInitDone()) << "the start waits for frames";
    ASSERT_TRUE(Await(facade->WhenReady()));
    EXPECT_TRUE(facade->IsInitDone());
    EXPECT_TRUE(facade->HasBuiltinAssets()) << "the version text is trimmed";
    EXPECT_TRUE(facade->IsLocallyAvailable());
    EXPECT_EQ(facade->LastError(), "");
    EXPECT_EQ(facade->UnderlyingPackage()->GetPackageVersion(), "v1");
    EXPECT_EQ(LoadText(*facade, "Assets/level.asset"), "level v1");
    EXPECT_TRUE(_server->Requests().empty()) << "the offline start never asks the server";
    EXPECT_TRUE(Await(facade->WhenReady())) << "awaiting a finished start completes at once";
}

TEST_F(EasyPackageStartTest, OfflineStartOutcomesWithoutAUsableBuiltinVersion) {
    // No version file: the request fallback fails, the package runs on the cache alone.
    fs::remove(BuiltinRoot() + "/pkg.version");
    {
        const auto facade = Started();
        EXPECT_FALSE(facade->HasBuiltinAssets());
        EXPECT_FALSE(facade->IsLocallyAvailable());
        EXPECT_TRUE(facade->IsInitDone());
        // A missing version file is an allowed state and no error, unlike the v7 case below, where
        // a version is named but cannot be activated.
        EXPECT_EQ(facade->LastError(), "");
        // Checks the start of the warning and its url part; the error text between them depends on
        // the failed request.
        bool warned = false;
        for (const auto& message : Log().Messages(LogType::Warning))
            warned |= message.rfind("[EasyPackage] read builtin version via WebRequest failed: ", 0) == 0 &&
                      message.find(" url=" + BuiltinRoot() + "/pkg.version") != std::string::npos;
        EXPECT_TRUE(warned) << "the file URL request's failure is logged with the path";
        EXPECT_EQ(LoadText(*facade, "Assets/level.asset"), "null");
        EXPECT_EQ(facade->LastError(), "Package is not valid. Call NeedsUpdate()+StartDownload() first.");
    }
    // A version whose manifest the built-in files lack.
    Restart();
    WriteText(BuiltinRoot() + "/pkg.version", "v7");
    const auto facade = Started();
    // The two answers part here: a readable version text is enough for HasBuiltinAssets(), while
    // IsLocallyAvailable() needs a manifest that was activated.
    EXPECT_TRUE(facade->HasBuiltinAssets());
    EXPECT_FALSE(facade->IsLocallyAvailable());
    EXPECT_EQ(facade->LastError().rfind("Builtin manifest activate failed: ", 0), 0u) << facade->LastError();
}

// The built-in version file follows the settings' folder name and prefix, as the built-in files do.
TEST_F(EasyPackageStartTest, BuiltinVersionIsReadWhereTheSettingsPutIt) {
    struct Case {
        const char* folder;
        const char* prefix;
        const char* what;
    } cases[] = {
        {"game", "", "a folder name of the game's own"},
        {"qel", "pre", "a manifest-name prefix"},
    };
    for (const auto& c : cases) {
        Restart();
        auto settings = std::make_shared<QelAssetSettings>();
        settings->DefaultQelFolderName = c.folder;
        settings->PackageManifestPrefix = c.prefix;
        engine::Resources::Register("QelAssetSettings", settings);
        // Must follow Register(), so that the path queries below and the next start work from the
        // new settings object.
        QelAssetSettingsData::Reset();
        // In the prefix case the folder stays "qel", so a leftover default file would let a reader
        // that ignores the prefix pass.
        fs::remove(_dir.File("streaming") + "/qel/pkg/pkg.version");  // not where the settings point
        const std::string path = QelAssetSettingsData::GetDefaultBuiltinRoot() + "/pkg/" +
                                 QelAssetSettingsData::GetPackageVersionFileName("pkg");
        WriteText(path, "v1");
        const auto facade = Started();
        // Goes no further than the version text, as no manifest is written to the changed place.
        EXPECT_TRUE(facade->HasBuiltinAssets()) << c.what << ": " << path;
    }
}

TEST_F(EasyPackageStartTest, AFailedInitialisationRefusesEveryUpdateCall) {
    StartServer();
    // A broken catalog: the built-in file system cannot start.
    WriteText(BuiltinRoot() + "/BuildinCatalog.bytes", "not a catalog");
    const auto facade = Started();
    // Stops the test here if the broken catalog did not fail the start, since the refusals below
    // would then prove nothing.
    ASSERT_EQ(facade->LastError().rfind("Initialize failed: ", 0), 0u) << facade->LastError();

    Progress progress;
    Get(facade->StartDownload(progress.Callback()));
    EXPECT_EQ(
        facade->LastError().rfind("StartDownload refused: the package did not initialise (Initialize failed: ", 0), 0u)
        << facade->LastError();
    // A refusal also reaches the progress callback, as 0 with the same text that LastError()
    // holds.
    EXPECT_EQ(progress.Last(), std::make_pair(0.0f, facade->LastError()));
    // Each call refuses in the form its result allows: a null downloader here, false from the
    // activation, and LastError() alone for the commit. The prefix names the call that was
    // refused.
    EXPECT_EQ(Get(facade->PrepareUpdateAsync()), nullptr);
    EXPECT_EQ(facade->LastError().rfind("PrepareUpdateAsync refused: ", 0), 0u) << facade->LastError();
    Get(facade->CommitUpdateAsync());
    EXPECT_EQ(facade->LastError().rfind("CommitUpdateAsync refused: ", 0), 0u) << facade->LastError();
    EXPECT_FALSE(Get(facade->ActivateManifestVersionAsync("v1")));
    EXPECT_EQ(facade->LastError().rfind("ActivateManifestVersionAsync refused: ", 0), 0u) << facade->LastError();
    EXPECT_TRUE(_server->Requests().empty()) << "nothing ran";
}

}  // namespace
}  // namespace qel::test
