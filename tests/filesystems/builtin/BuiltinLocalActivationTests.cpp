#include "core/package/UpdatePackageManifestOperation.h"
#include "tests/filesystems/GameContentFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace qel::test {
namespace {

namespace fs = std::filesystem;

// Activation from files already on the device, with no content server at
// all: the cache has no remote, so anything that tried the network fails.
class BuiltinLocalActivationTest : public GameContentFixture {
public:
    // Activates the version from local files; the operation once done.
    std::shared_ptr<UpdatePackageManifestOperation> Activate(ResourcePackage& package, const std::string& version,
                                                             bool builtin) {
        const auto op = package.UpdateLocalPackageManifestAsync(version, builtin);
        EXPECT_TRUE(Finish(op)) << version << " ends";
        return op;
    }
};

TEST_F(BuiltinLocalActivationTest, AHostPackageActivatesBuiltinAndCachedVersionsWithoutNetwork) {
    LayOut();
    const auto package = StartPackage(HostParameters());
    // The start-up copied the built-in manifest into the cache; without
    // that copy only the built-in folder can serve v1.
    ASSERT_TRUE(fs::exists(CacheManifestPath("v1", ".bytes")));
    fs::remove(CacheManifestPath("v1", ".bytes"));
    fs::remove(CacheManifestPath("v1", ".hash"));

    const auto v1 = Activate(*package, "v1", true);
    ASSERT_EQ(v1->Status(), EOperationStatus::Succeeded) << v1->Error();
    EXPECT_EQ(package->GetPackageVersion(), "v1");
    EXPECT_EQ(LoadText(*package, "Assets/core.asset"), "core v1") << "its bundles come from the built-in folder";

    // A version only the cache holds: not built-in, but cached.
    WriteVersionFiles(CacheRoot() + "/ManifestFiles", "v2");
    const auto notBuiltin = Activate(*package, "v2", true);
    EXPECT_EQ(notBuiltin->Status(), EOperationStatus::Failed) << "builtin=true reads only the built-in folder";
    EXPECT_EQ(package->GetPackageVersion(), "v1");
    const auto v2 = Activate(*package, "v2", false);
    ASSERT_EQ(v2->Status(), EOperationStatus::Succeeded) << v2->Error();
    EXPECT_EQ(package->GetPackageVersion(), "v2");

    // A built-in hash whose manifest is missing: fails with the read's text, v2 stays active.
    WriteText(BuiltinRoot() + "/pkg_v3.hash", HashUtility::StringMD5("v3"));
    const auto v3 = Activate(*package, "v3", true);
    EXPECT_EQ(v3->Status(), EOperationStatus::Failed);
    const std::string path = BuiltinRoot() + "/pkg_v3.bytes";
    EXPECT_EQ(v3->Error(), "URL : jar:file://" + path + " Error : Cannot open file : " + path);
    EXPECT_EQ(package->GetPackageVersion(), "v2") << "a failed activation leaves the active manifest";

    // The active version succeeds without reading: its files are gone.
    struct Case {
        std::string version;
        bool builtin;
        std::string folder;  // where its files were
    };
    for (const Case& c : {Case{"v2", false, CacheRoot() + "/ManifestFiles"}, Case{"v1", true, BuiltinRoot()}}) {
        if (package->GetPackageVersion() != c.version) {
            const auto on = Activate(*package, c.version, c.builtin);
            ASSERT_EQ(on->Status(), EOperationStatus::Succeeded) << c.version << ": " << on->Error();
        }
        fs::remove(c.folder + "/pkg_" + c.version + ".bytes");
        fs::remove(c.folder + "/pkg_" + c.version + ".hash");
        const auto again = Activate(*package, c.version, c.builtin);
        EXPECT_EQ(again->Status(), EOperationStatus::Succeeded) << c.version << ": " << again->Error();
        EXPECT_EQ(package->GetPackageVersion(), c.version);
    }
    StopPackage(package);
}

// Two built-in folders and a cache after them: the last built-in one
// serves builtin=true, although the first holds the version and the cache comes last.
TEST_F(BuiltinLocalActivationTest, TheLastBuiltinFolderServesBuiltinActivation) {
    LayOut();
    const std::string second = _dir.File("second");
    WriteText(second + "/pkg_v1.hash", HashUtility::BytesMD5(_manifestBytes.at("v1")));
    auto builtinAt = [&](const std::string& root, const std::string& unpackRoot) {
        auto p = FileSystemParameters::CreateDefaultBuiltinFileSystemParameters(nullptr, root);
        p.AddParameter(FileSystemParametersDefine::DISABLE_CATALOG_FILE, true);
        p.AddParameter(FileSystemParametersDefine::UNPACK_FILE_SYSTEM_ROOT, unpackRoot);
        return p;
    };
    CustomPlayModeParameters parameters;
    parameters.FileSystemParameterList.emplace_back(builtinAt(BuiltinRoot(), _dir.File("unpack1")));
    parameters.FileSystemParameterList.emplace_back(builtinAt(second, _dir.File("unpack2")));
    WriteVersionFiles(CacheRoot() + "/ManifestFiles", "v1");
    parameters.FileSystemParameterList.emplace_back(
        FileSystemParameters::CreateDefaultCacheFileSystemParameters(nullptr));
    const auto package = StartPackage(parameters);

    const auto v1 = Activate(*package, "v1", true);
    EXPECT_EQ(v1->Status(), EOperationStatus::Failed);
    const std::string path = second + "/pkg_v1.bytes";
    EXPECT_EQ(v1->Error(), "URL : jar:file://" + path + " Error : Cannot open file : " + path);
    EXPECT_FALSE(package->IsManifestLoaded());

    WriteVersionFiles(second, "v1");
    const auto again = Activate(*package, "v1", true);
    EXPECT_EQ(again->Status(), EOperationStatus::Succeeded) << again->Error();
    EXPECT_EQ(package->GetPackageVersion(), "v1");
    StopPackage(package);
}

TEST_F(BuiltinLocalActivationTest, AnOfflinePackageHasNoCachedVersions) {
    LayOut();
    const auto package = StartPackage(OfflineParameters());
    try {
        package->UpdateLocalPackageManifestAsync("v1", false);
        ADD_FAILURE() << "a cached activation without a cache: no exception";
    } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()), "Local manifest file system missing: pkg, builtin=False");
    }
    EXPECT_FALSE(package->IsManifestLoaded()) << "nothing was activated";
    const auto v1 = Activate(*package, "v1", true);
    EXPECT_EQ(v1->Status(), EOperationStatus::Succeeded) << v1->Error();
    StopPackage(package);
}

}  // namespace
}  // namespace qel::test
