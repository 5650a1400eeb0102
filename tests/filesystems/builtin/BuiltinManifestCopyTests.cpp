#include "core/package/DestroyOperation.h"
#include "core/package/InitializationOperation.h"
#include "core/package/PlayModeParameters.h"
#include "core/package/ResourcePackage.h"
#include "core/package/UpdatePackageManifestOperation.h"
#include "filesystems/builtin/CopyBuiltinFileOperation.h"
#include "tests/filesystems/builtin/BuiltinFixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qel::test {
namespace {

using Define = FileSystemParametersDefine;
namespace fs = std::filesystem;

class BuiltinManifestCopyTest : public BuiltinFixture {
public:
    static std::string CopyPath(const std::string& name) { return CacheRoot() + "/ManifestFiles/" + name; }
    static ino_t Inode(const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
    }
    static bool TempFileLeft() {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(CacheRoot() + "/ManifestFiles", ec))
            if (entry.path().extension() == ".temp") return true;
        return false;
    }
    std::shared_ptr<DefaultBuiltinFileSystem> CreateCopying() {
        return Create({{Define::COPY_BUILDIN_PACKAGE_MANIFEST, true}, {Define::DISABLE_CATALOG_FILE, true}});
    }
};

// A copy torn by a crash, or left by another build, is checked against the
// built-in hash and replaced; a good one is kept as it is.
TEST_F(BuiltinManifestCopyTest, CopiesAreCheckedAndABadOneIsReplaced) {
    const std::vector<uint8_t> manifest = WriteBuiltinVersion("v1");
    const std::string hash = ReadText(BuiltinRoot() + "/pkg_v1.hash");
    struct Case {
        const char* what;
        std::optional<std::string> hashCopy, manifestCopy;  // what the cache holds before; none: nothing
    };
    const std::string good(manifest.begin(), manifest.end());
    const std::vector<Case> cases = {
        {"no copies yet", std::nullopt, std::nullopt},
        {"good copies", hash, good},
        {"a manifest copy cut short", hash, good.substr(0, good.size() / 2)},
        {"an empty manifest copy", hash, ""},
        {"an empty hash copy", "", good},
        {"a hash copy cut short", hash.substr(0, 16), good},
        {"another version's hash copy", std::string(32, '0'), good},
    };
    for (const auto& c : cases) {
        fs::remove_all(CacheRoot());
        if (c.hashCopy) WriteText(CopyPath("pkg_v1.hash"), *c.hashCopy);
        if (c.manifestCopy) WriteText(CopyPath("pkg_v1.bytes"), *c.manifestCopy);
        const bool good = c.hashCopy == hash && c.manifestCopy == std::string(manifest.begin(), manifest.end());
        const ino_t before = Inode(CopyPath("pkg_v1.bytes"));

        auto fileSystem = CreateCopying();
        const auto start = Run(fileSystem->InitializeFileSystemAsync());
        EXPECT_EQ(start->Status(), EOperationStatus::Succeeded) << c.what << ": " << start->Error();
        EXPECT_EQ(ReadText(CopyPath("pkg_v1.hash")), hash) << c.what;
        EXPECT_EQ(ReadBytes(CopyPath("pkg_v1.bytes")), manifest) << c.what;
        if (good) {
            EXPECT_EQ(Inode(CopyPath("pkg_v1.bytes")), before) << c.what << ": a good copy is not rewritten";
        }
        EXPECT_FALSE(TempFileLeft()) << c.what;
        fileSystem->OnDestroy();
    }
}

// A manifest takes longer to read and hash than a frame allows: the checks
// and the copy run on the thread pool, and an abort while they run leaves
// no temporary file behind.
TEST_F(BuiltinManifestCopyTest, TheCopyAndItsChecksRunOffTheMainThread) {
    const std::vector<uint8_t> manifest = WriteBuiltinVersion("v1");
    const std::string hash = ReadText(BuiltinRoot() + "/pkg_v1.hash");
    const std::string good(manifest.begin(), manifest.end());
    const std::string source = BuiltinRoot() + "/pkg_v1.bytes";
    struct Case {
        const char* what;
        std::optional<std::string> before;  // the copy in the cache; none: nothing
        bool abort;                         // aborted after its first update
    };
    const std::vector<Case> cases = {
        {"no copy yet", std::nullopt, false},           // copy, then check the copy
        {"a good copy", good, false},                   // check the copy in place only
        {"a torn copy", good.substr(0, 10), false},     // check, copy, check
        {"aborted while copying", std::nullopt, true},  // the job may still write the temporary file
        {"aborted while checking", good.substr(0, 10), true},
    };
    const auto mainThread = std::this_thread::get_id();
    for (const auto& c : cases) {
        fs::remove_all(CacheRoot());
        if (c.before) WriteText(CopyPath("pkg_v1.bytes"), *c.before);
        bool checkedOnMain = false;
        auto copy = std::make_shared<CopyBuiltinFileOperation>(
            source, CopyPath("pkg_v1.bytes"), int64_t{1} << 20, [&](std::span<const uint8_t> bytes) {
                if (std::this_thread::get_id() == mainThread) checkedOnMain = true;
                return ManifestTools::VerifyManifestData(bytes, hash);
            });
        copy->StartOperation();
        copy->UpdateOperation();
        if (c.abort) {
            copy->AbortOperation();
            EXPECT_FALSE(TempFileLeft()) << c.what;
            if (c.before) EXPECT_EQ(ReadText(CopyPath("pkg_v1.bytes")), *c.before) << c.what << ": the old state stays";
            else EXPECT_FALSE(fs::exists(CopyPath("pkg_v1.bytes"))) << c.what << ": nothing half-copied in place";
            continue;
        }
        EXPECT_FALSE(copy->IsDone()) << c.what << ": the first update only hands the file work over";
        EXPECT_TRUE(WaitUntil([&] { return copy->IsDone(); }, [&] { copy->UpdateOperation(); })) << c.what;
        EXPECT_EQ(copy->Status(), EOperationStatus::Succeeded) << c.what << ": " << copy->Error();
        EXPECT_EQ(ReadBytes(CopyPath("pkg_v1.bytes")), manifest) << c.what;
        EXPECT_FALSE(checkedOnMain) << c.what << ": the hashing stays off the main thread";
        EXPECT_FALSE(TempFileLeft()) << c.what;
    }
}

// The hash readers skip a leading byte-order mark, so a built-in hash file
// with one names the same manifest: its copy must pass the check, at the
// first start and at every later one.
TEST_F(BuiltinManifestCopyTest, AHashFileWithAByteOrderMarkIsCopiedAsItIs) {
    WriteBuiltinVersion("v1");
    const std::string marked = "\xEF\xBB\xBF" + ReadText(BuiltinRoot() + "/pkg_v1.hash");
    WriteText(BuiltinRoot() + "/pkg_v1.hash", marked);
    for (const char* when : {"first start", "later start"}) {
        auto fileSystem = CreateCopying();
        const auto start = Run(fileSystem->InitializeFileSystemAsync());
        EXPECT_EQ(start->Status(), EOperationStatus::Succeeded) << when << ": " << start->Error();
        EXPECT_EQ(ReadText(CopyPath("pkg_v1.hash")), marked) << when;
        fileSystem->OnDestroy();
    }
}

TEST_F(BuiltinManifestCopyTest, ABuiltinManifestThatFailsItsHashIsNotCopied) {
    WriteBuiltinVersion("v1");
    WriteText(BuiltinRoot() + "/pkg_v1.bytes", "not the manifest the hash names");
    auto fileSystem = CreateCopying();
    const auto start = Run(fileSystem->InitializeFileSystemAsync());
    EXPECT_EQ(start->Status(), EOperationStatus::Failed);
    EXPECT_EQ(start->Error(), "The builtin file copy does not pass its check : " + BuiltinRoot() + "/pkg_v1.bytes");
    EXPECT_FALSE(fs::exists(CopyPath("pkg_v1.bytes")));
    EXPECT_FALSE(TempFileLeft());
    fileSystem->OnDestroy();
}

TEST_F(BuiltinManifestCopyTest, WithoutCopyingNoVersionFileIsNeeded) {
    auto fileSystem = Create({{Define::DISABLE_CATALOG_FILE, true}});
    const auto start = Run(fileSystem->InitializeFileSystemAsync());
    EXPECT_EQ(start->Status(), EOperationStatus::Succeeded) << start->Error();
    EXPECT_FALSE(fs::exists(CacheRoot() + "/ManifestFiles/pkg_v1.hash"));
    fileSystem->OnDestroy();
}

// In host mode the built-in file system copies into the cache's manifest
// folder before the cache starts; the cache's clear after an upgrade must
// leave what this start-up copied, and still clear the rest.
TEST_F(BuiltinManifestCopyTest, AnUpgradeClearKeepsTheCopiesOfTheSameStart) {
    auto run = [](const auto& op) {
        EXPECT_TRUE(WaitUntil([&] { return op->IsDone(); }, [] { Frame(); }));
        EXPECT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
    };
    auto start = [&] {
        HostPlayModeParameters parameters;
        parameters.BuiltinFileSystemParameters = FileSystemParameters::CreateDefaultBuiltinFileSystemParameters();
        parameters.BuiltinFileSystemParameters->AddParameter(Define::COPY_BUILDIN_PACKAGE_MANIFEST, true);
        parameters.BuiltinFileSystemParameters->AddParameter(Define::DISABLE_CATALOG_FILE, true);
        parameters.CacheFileSystemParameters = FileSystemParameters::CreateDefaultCacheFileSystemParameters(nullptr);
        auto package = QelAssets::CreatePackage("pkg");
        run(package->InitializeAsync(parameters));
        return package;
    };
    auto stop = [&](const std::shared_ptr<ResourcePackage>& package) {
        run(package->DestroyAsync());
        QelAssets::RemovePackage(package);
    };

    for (const char* upgradedVersion : {"v1", "v2"}) {  // the new build ships the same or a new built-in version
        fs::remove_all(_dir.File("persist"));
        engine::Application::SetBuildGuid("build-1");
        WriteBuiltinVersion("v1");
        stop(start());
        ASSERT_TRUE(fs::exists(CopyPath("pkg_v1.bytes")));
        WriteText(CopyPath("pkg_v0.bytes"), "left by the old build");

        engine::Application::SetBuildGuid("build-2");
        WriteBuiltinVersion(upgradedVersion);
        const auto package = start();
        const std::string version = upgradedVersion;
        EXPECT_TRUE(fs::exists(CopyPath("pkg_" + version + ".hash"))) << version;
        EXPECT_TRUE(fs::exists(CopyPath("pkg_" + version + ".bytes"))) << version;
        EXPECT_FALSE(fs::exists(CopyPath("pkg_v0.bytes"))) << version << ": the upgrade clear ran";
        if (version != "v1") {
            EXPECT_FALSE(fs::exists(CopyPath("pkg_v1.bytes"))) << "the old build's copy is cleared";
        }
        EXPECT_EQ(ReadText(CopyPath("ApplicationFootPrint.bytes")), "build-2");
        // The cache serves the copied manifest without any remote.
        run(package->UpdatePackageManifestAsync(version, 60));
        stop(package);
    }
}

}  // namespace
}  // namespace qel::test
