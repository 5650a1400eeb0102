/*
 * Gives the cache tests one temporary folder, a factory for file systems over it, and writers for
 * the files a cache expects to find there. The usual order is WriteCached, then Create, then
 * Start, since the start-up scan reads what is on disk at that moment. The folder outlives the
 * file systems a test creates, so a second Create on it acts as a restart. Content, Hash and Info
 * are pure functions of their arguments, so a test can work out names and bytes again instead of
 * storing them.
 */
#pragma once
// A cache file system on a real temporary folder, created by class name
// the way a package creates it, with helpers that lay out bundle folders
// byte for byte and run the start-up through the scheduler.

#include "core/filesystem/FileSystemParameters.h"
#include "core/filesystem/FileSystemParametersDefine.h"
#include "core/manifest/PackageBundle.h"
#include "core/manifest/PackageManifest.h"
#include "core/utility/HashUtility.h"
#include "engine/threads/ThreadPool.h"
#include "filesystems/DefaultFileSystems.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qel::test {

class CacheFixture : public EngineFixture {
public:
    // The file systems must be registered before Create, which looks its class up by name. The
    // bundle type is set on the shared manifest before a test can call Bundle, which hands that
    // manifest to InitBundle.
    void SetUp() override {
        EngineFixture::SetUp();
        QelAssets::Initialize();
        RegisterDefaultFileSystems();
        engine::Application::SetBuildGuid("build-1");
        _manifest.BuildBundleType = EBuildBundleType::AssetBundle;
    }

    std::string Root() const { return _dir.File("pkg"); }
    // Bundles are spread over subfolders named by the first two digits of the hash: a hash that
    // starts with "ab12" lies in BundleFiles/ab/ab12 and so on.
    std::string BundleFolder(const std::string& hash) const {
        return Root() + "/BundleFiles/" + hash.substr(0, 2) + "/" + hash;
    }

    // Created by class name with the given extra parameters, rooted at Root().
    std::shared_ptr<DefaultCacheFileSystem> Create(
        const std::vector<std::pair<std::string, std::any>>& parameters = {}) {
        auto p = FileSystemParameters::CreateDefaultCacheFileSystemParameters(nullptr, nullptr, Root());
        // Added after the defaults are in place, so a test names just the parameters it cares
        // about.
        for (const auto& [name, value] : parameters) p.AddParameter(name, value);
        // The cast yields null if the name led to another class. Tests need the concrete type to
        // reach calls such as FileCount.
        return std::dynamic_pointer_cast<DefaultCacheFileSystem>(p.CreateFileSystem("pkg"));
    }

    // Runs the start-up through the scheduler, frames back to back.
    std::shared_ptr<FSInitializeFileSystemOperation> Start(const std::shared_ptr<DefaultCacheFileSystem>& fileSystem) {
        auto op = fileSystem->InitializeFileSystemAsync();
        OperationSystem::StartOperation("pkg", op);
        for (int frame = 0; frame < 10000 && !op->IsDone(); ++frame) {
            // Lets work on the pool finish before the next update looks for its result. Without
            // the wait the loop could use up its frames while a worker is still busy.
            engine::ThreadPool::WaitForIdle();
            QelAssets::Update();
        }
        EXPECT_TRUE(op->IsDone()) << "the start-up ends";
        // Success is not checked here, so tests can also start on a folder that makes the start-up
        // fail and read the status from the result.
        return op;
    }

    // CRC and size are computed from the content, the same way WriteCached computes its record, so
    // a bundle and a folder made from equal bytes agree. InitBundle comes last, once the fields
    // are filled.
    PackageBundle Bundle(const std::string& hash, const std::vector<uint8_t>& content, std::string name = "b.bundle") {
        PackageBundle bundle;
        bundle.BundleName = std::move(name);
        bundle.FileHash = hash;
        bundle.FileCRC = HashUtility::BytesCRC32Value(content);
        bundle.FileSize = static_cast<int64_t>(content.size());
        bundle.InitBundle(_manifest);
        return bundle;
    }

    static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The stream is a temporary, so the file is flushed and closed before the function returns
        // and can be read at once. An existing file is replaced.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Builds the 12-byte record: four bytes of CRC, then eight of size, both lowest byte first
    // whatever the machine's own order. CRC 0x01020304 with size 64 gives 04 03 02 01 40 and seven
    // zero bytes.
    static std::vector<uint8_t> Info(uint32_t crc, int64_t size) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(crc >> (8 * i)));
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(size) >> (8 * i)));
        return bytes;
    }
    // A bundle folder as the cache writes it: data plus the 12-byte record.
    void WriteCached(const std::string& hash, const std::vector<uint8_t>& content,
                     const std::string& dataName = "__data") {
        // Another dataName puts the same bytes under a different file name, while the record keeps
        // its fixed name.
        WriteFile(BundleFolder(hash) + "/" + dataName, content);
        WriteFile(BundleFolder(hash) + "/__info",
                  Info(HashUtility::BytesCRC32Value(content), static_cast<int64_t>(content.size())));
    }
    // Byte i is seed + 7 * i modulo 256, so seed 1 gives 1, 8, 15 and so on. Different seeds
    // differ at each position, which keeps the content of numbered bundles distinct.
    static std::vector<uint8_t> Content(size_t size, uint8_t seed) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
        return bytes;
    }
    static std::string Hash(int n) {  // 32 lowercase hex digits
        std::string text = HashUtility::StringMD5("bundle" + std::to_string(n));
        return text;
    }
    // Looks at the entry itself and does not follow links, so a link whose target is gone still
    // counts as present. A missing path gives false and does not throw.
    static bool Exists(const std::string& path) {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
    }

    TempDir _dir;
    PackageManifest _manifest;
};

}  // namespace qel::test
