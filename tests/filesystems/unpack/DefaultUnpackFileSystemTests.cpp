/*
 * Runs the unpack file system on the same package root as the cache file system and checks that
 * neither touches the other's files. Both are handled through the DefaultCacheFileSystem type, so
 * the same helpers put bundles in and clear them out. A file system has to be started before
 * bundles are held in it, and the start also writes the build's footprint into its own manifest
 * folder. The second test changes the build GUID between two starts to set off the clearing that
 * follows a new install.
 */
#include "core/filesystem/ClearCacheFilesOptions.h"
#include "filesystems/unpack/DefaultUnpackFileSystem.h"
#include "tests/filesystems/cache/CacheFixture.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace qel::test {
namespace {

namespace fs = std::filesystem;

class DefaultUnpackFileSystemTest : public CacheFixture {
public:
    // Creates by class name, as a package would. The cast gives null if the name is unknown or
    // yields another type, so the first test checks the pointer before using it.
    std::shared_ptr<DefaultCacheFileSystem> CreateUnpack() {
        FileSystemParameters p(DefaultUnpackFileSystem::ClassName, Root());
        return std::dynamic_pointer_cast<DefaultCacheFileSystem>(p.CreateFileSystem("pkg"));
    }
    // Writes the content as a verified download would, through the cache's record write.
    void Hold(DefaultCacheFileSystem& fileSystem, const PackageBundle& bundle, const std::vector<uint8_t>& content) {
        // Named by the bundle's hash, so that copies of different bundles don't overwrite each
        // other.
        const std::string copy = _dir.File("copy-" + bundle.FileHash);
        WriteFile(copy, content);
        ASSERT_TRUE(fileSystem.WriteCacheBundleFile(bundle, copy));
    }
    void Clear(DefaultCacheFileSystem& fileSystem, const char* mode) {
        auto op = fileSystem.ClearCacheFilesAsync(nullptr, ClearCacheFilesOptions{mode, {}});
        OperationSystem::StartOperation("pkg", op);
        // Each pass lets the scheduler advance the clear. The limit of 1000 keeps a stuck clear
        // from hanging the test; it then fails the status check below.
        for (int frame = 0; frame < 1000 && !op->IsDone(); ++frame) QelAssets::Update();
        ASSERT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
    }
};

// One package folder, two file systems: each keeps to its own folders.
TEST_F(DefaultUnpackFileSystemTest, ItSharesThePackageFolderButNotTheFiles) {
    const auto cache = Create();
    const auto unpack = CreateUnpack();
    ASSERT_TRUE(unpack) << "created by its class name";
    EXPECT_EQ(unpack->GetCacheBundleFilesRoot(), Root() + "/UnpackBundleFiles");
    EXPECT_EQ(unpack->GetCacheManifestFilesRoot(), Root() + "/UnpackManifestFiles");
    EXPECT_EQ(unpack->GetTempFilesRoot(), Root() + "/UnpackTempFiles");
    ASSERT_EQ(Start(cache)->Status(), EOperationStatus::Succeeded);
    ASSERT_EQ(Start(unpack)->Status(), EOperationStatus::Succeeded);
    EXPECT_EQ(ReadText(Root() + "/ManifestFiles/ApplicationFootPrint.bytes"), "build-1");
    EXPECT_EQ(ReadText(Root() + "/UnpackManifestFiles/ApplicationFootPrint.bytes"), "build-1");

    const auto downloaded = Bundle(Hash(1), Content(64, 1));
    const auto unpacked = Bundle(Hash(2), Content(64, 2));
    Hold(*cache, downloaded, Content(64, 1));
    Hold(*unpack, unpacked, Content(64, 2));
    // Bundles are spread over folders named by the first two characters of their hash, with the
    // data under the full hash.
    EXPECT_EQ(unpack->GetBundleFilePath(unpacked),
              Root() + "/UnpackBundleFiles/" + Hash(2).substr(0, 2) + "/" + Hash(2) + "/__data");

    Clear(*cache, "ClearAllBundleFiles");
    EXPECT_FALSE(fs::exists(cache->GetBundleFilePath(downloaded)));
    EXPECT_TRUE(fs::exists(unpack->GetBundleFilePath(unpacked))) << "the cache's clear leaves the unpacked copies";
    // The cache is empty after its own clear, so the bundle is written again. Otherwise nothing
    // would be there to survive the unpack system's clear.
    Hold(*cache, downloaded, Content(64, 1));
    Clear(*unpack, "ClearAllBundleFiles");
    EXPECT_FALSE(fs::exists(unpack->GetBundleFilePath(unpacked)));
    EXPECT_TRUE(fs::exists(cache->GetBundleFilePath(downloaded))) << "and the other way round";
    cache->OnDestroy();
    unpack->OnDestroy();
}

TEST_F(DefaultUnpackFileSystemTest, AnInstallClearDeletesOnlyItsOwnManifestFolder) {
    const auto first = CreateUnpack();
    ASSERT_EQ(Start(first)->Status(), EOperationStatus::Succeeded);
    const auto unpacked = Bundle(Hash(2), Content(64, 2));
    Hold(*first, unpacked, Content(64, 2));
    // Files are planted only after the first run has ended and left its build-1 footprint, one in
    // each system's manifest folder.
    first->OnDestroy();
    WriteFile(Root() + "/UnpackManifestFiles/left.bytes", Content(8, 3));
    WriteFile(Root() + "/ManifestFiles/pkg_v1.bytes", Content(8, 4));

    // Must come before the next start, which compares the current GUID with the stored footprint.
    // The difference between build-1 and build-2 is what makes it clear its manifest folder and
    // write a new footprint.
    engine::Application::SetBuildGuid("build-2");
    const auto upgraded = CreateUnpack();
    ASSERT_EQ(Start(upgraded)->Status(), EOperationStatus::Succeeded);
    EXPECT_FALSE(fs::exists(Root() + "/UnpackManifestFiles/left.bytes"));
    EXPECT_EQ(ReadText(Root() + "/UnpackManifestFiles/ApplicationFootPrint.bytes"), "build-2");
    EXPECT_TRUE(fs::exists(Root() + "/ManifestFiles/pkg_v1.bytes")) << "the cache's manifest folder is not its own";
    EXPECT_TRUE(upgraded->Exists(unpacked)) << "the default mode keeps the unpacked bundles";
    upgraded->OnDestroy();
}

}  // namespace
}  // namespace qel::test
