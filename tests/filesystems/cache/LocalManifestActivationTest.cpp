#include "core/filesystem/IRemoteServices.h"
#include "core/package/DestroyOperation.h"
#include "core/package/InitializationOperation.h"
#include "core/package/PlayModeParameters.h"
#include "core/package/ResourcePackage.h"
#include "core/package/UpdatePackageManifestOperation.h"
#include "tests/core/manifest/ManifestFixtures.h"
#include "tests/filesystems/cache/CacheFixture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WebWait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qel::test {
namespace {

namespace fs = std::filesystem;

// A game's own cache class: local activation must still recognise it.
class DerivedCacheFileSystem : public DefaultCacheFileSystem {};
constexpr const char* DerivedCacheClass = "qel::test::DerivedCacheFileSystem";

// Two caches of one custom package on their own folders, laid out as the
// cache keeps a version: ManifestFiles/<package>_<version>.bytes and its
// .hash (the MD5 text of the bytes). No remote services: nothing may download.
class LocalManifestActivationTest : public CacheFixture {
public:
    void SetUp() override {
        CacheFixture::SetUp();
        FileSystemParameters::RegisterFileSystemClass(DerivedCacheClass,
                                                      [] { return std::make_shared<DerivedCacheFileSystem>(); });
    }
    void TearDown() override {
        FileSystemParameters::UnregisterFileSystemClass(DerivedCacheClass);
        CacheFixture::TearDown();
    }

    std::string ManifestPath(const std::string& root, const std::string& version) const {
        return root + "/ManifestFiles/pkg_" + version + ".bytes";
    }
    std::string HashPath(const std::string& root, const std::string& version) const {
        return root + "/ManifestFiles/pkg_" + version + ".hash";
    }
    // The version's manifest bytes in the cache at root; its hash file only with `withHash`.
    void Cache(const std::string& root, const std::string& version, bool withHash = true) {
        auto draft = Draft({Asset("Assets/a.prefab", 0, "a")}, {qel::test::Bundle("a.bundle", Hash(1))});
        draft->PackageName = "pkg";
        draft->PackageVersion = version;
        const std::vector<uint8_t> bytes = Encode(*draft);
        WriteFile(ManifestPath(root, version), bytes);
        if (withHash) WriteText(HashPath(root, version), HashUtility::BytesMD5(bytes));
    }

    // An initialised custom package over cache folders, in list order.
    std::shared_ptr<ResourcePackage> Package(const std::string& name,
                                             const std::vector<FileSystemParameters>& fileSystems) {
        CustomPlayModeParameters parameters;
        for (const auto& p : fileSystems) parameters.FileSystemParameterList.emplace_back(p);
        auto package = QelAssets::CreatePackage(name);
        const auto init = package->InitializeAsync(parameters);
        Run(init);
        EXPECT_EQ(init->Status(), EOperationStatus::Succeeded) << init->Error();
        return package;
    }
    static FileSystemParameters CacheAt(const std::string& root, const char* className = nullptr) {
        auto p = FileSystemParameters::CreateDefaultCacheFileSystemParameters(nullptr, nullptr, root);
        if (className == nullptr) return p;
        FileSystemParameters derived(className, root);
        derived.AddParameter(FileSystemParametersDefine::REMOTE_SERVICES, std::shared_ptr<IRemoteServices>());
        return derived;
    }
    template <typename Op>
    static void Run(const std::shared_ptr<Op>& op) {
        EXPECT_TRUE(WaitUntil([&] { return op->IsDone(); },
                              [] {
                                  engine::ThreadPool::WaitForIdle();
                                  QelAssets::Update();
                              }))
            << "the operation ends";
    }
};

TEST_F(LocalManifestActivationTest, TheLastCacheServesFromItsFilesAndTheOthersStayUntouched) {
    const std::string first = _dir.File("first");
    const std::string last = _dir.File("last");
    Cache(first, "v1");
    // Poison: a started load of the first cache for v2 would remove this
    // manifest, as its hash is missing.
    Cache(first, "v2", false);
    Cache(last, "v2");
    const auto package = Package("pkg", {CacheAt(first), CacheAt(last, DerivedCacheClass)});

    const auto v2 = package->UpdateLocalPackageManifestAsync("v2", false);
    Run(v2);
    ASSERT_EQ(v2->Status(), EOperationStatus::Succeeded) << v2->Error();
    EXPECT_EQ(package->GetPackageVersion(), "v2");
    EXPECT_TRUE(Exists(ManifestPath(first, "v2"))) << "the first cache's candidate was never started";

    // The last cache lacks v1: the load fails although the first holds it, and v2 stays active.
    const auto v1 = package->UpdateLocalPackageManifestAsync("v1", false);
    Run(v1);
    EXPECT_EQ(v1->Status(), EOperationStatus::Failed);
    EXPECT_EQ(v1->Error(), "Can not found cache package hash file : " + HashPath(last, "v1"));
    EXPECT_EQ(package->GetPackageVersion(), "v2") << "a failed activation leaves the active manifest";
    EXPECT_TRUE(Exists(ManifestPath(first, "v1")) && Exists(HashPath(first, "v1"))) << "the first is not read";

    // The active version succeeds without reading: its files are gone.
    fs::remove_all(last + "/ManifestFiles");
    const auto again = package->UpdateLocalPackageManifestAsync("v2", false);
    Run(again);
    EXPECT_EQ(again->Status(), EOperationStatus::Succeeded) << again->Error();
    EXPECT_EQ(package->GetPackageVersion(), "v2");

    // Caches hold no built-in files.
    try {
        package->UpdateLocalPackageManifestAsync("v2", true);
        ADD_FAILURE() << "builtin with only caches: no exception";
    } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()), "Local manifest file system missing: pkg, builtin=True");
    }

    // The base cache class serves too: the first alone activates its v1.
    const auto destroy = package->DestroyAsync();
    Run(destroy);
    QelAssets::RemovePackage(package);
    const auto alone = Package("pkg", {CacheAt(first)});
    const auto fromFirst = alone->UpdateLocalPackageManifestAsync("v1", false);
    Run(fromFirst);
    EXPECT_EQ(fromFirst->Status(), EOperationStatus::Succeeded) << fromFirst->Error();
    EXPECT_EQ(alone->GetPackageVersion(), "v1");
}

}  // namespace
}  // namespace qel::test
