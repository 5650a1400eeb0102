#pragma once
// A package's built-in folder under a temporary streaming folder, with the
// persistent data folder beside it, and the built-in file system created
// by class name over it as a package creates it. Helpers write the
// catalog, version, hash and manifest files and engine bundles byte for
// byte, and run operations through the scheduler with real frames.

#include "core/filesystem/FileSystemParameters.h"
#include "core/filesystem/FileSystemParametersDefine.h"
#include "core/manifest/ManifestTools.h"
#include "core/manifest/PackageManifest.h"
#include "core/utility/HashUtility.h"
#include "core/utility/QelAssetSettingsData.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleContainerWriter.h"
#include "engine/runtime/Object.h"
#include "engine/threads/ThreadPool.h"
#include "filesystems/DefaultFileSystems.h"
#include "filesystems/builtin/CatalogTools.h"
#include "filesystems/builtin/DefaultBuiltinFileSystem.h"
#include "tests/core/manifest/ManifestFixtures.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WebWait.h"

#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qel::test {

class BuiltinFixture : public EngineFixture {
public:
    void SetUp() override {
        EngineFixture::SetUp();
        QelAssets::Initialize();
        RegisterDefaultFileSystems();
        engine::AssetBundle::RegisterObjectKind<engine::GameObject>();
        engine::Application::SetStreamingAssetsPath(_dir.File("streaming"));
        engine::Application::SetPersistentDataPath(_dir.File("persist"));
        engine::Application::SetBuildGuid("build-1");
    }

    // streaming/qel/pkg (the default built-in package root).
    static std::string BuiltinRoot() { return DefaultBuiltinFileSystem::GetDefaultBuiltinPackageRoot("pkg"); }
    // persist/qel/pkg (the default cache package root, shared with the unpack file system).
    static std::string CacheRoot() { return QelAssetSettingsData::GetDefaultCacheRoot() + "/pkg"; }

    std::shared_ptr<DefaultBuiltinFileSystem> Create(
        const std::vector<std::pair<std::string, std::any>>& parameters = {}) {
        auto p = FileSystemParameters::CreateDefaultBuiltinFileSystemParameters();
        for (const auto& [name, value] : parameters) p.AddParameter(name, value);
        return std::dynamic_pointer_cast<DefaultBuiltinFileSystem>(p.CreateFileSystem("pkg"));
    }

    // One engine frame, then one scheduler pass.
    static void Frame() {
        engine::ThreadPool::WaitForIdle();
        engine::Player::RunFrame();
        QelAssets::Update();
    }
    // Through the scheduler until done (file URL requests run on the network thread).
    template <typename Op>
    static std::shared_ptr<Op> Run(std::shared_ptr<Op> op) {
        OperationSystem::StartOperation("pkg", op);
        EXPECT_TRUE(WaitUntil([&] { return op->IsDone(); }, [] { Frame(); })) << "the operation ends";
        return op;
    }

    static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<uint8_t> ReadBytes(const std::string& path) {
        const std::string text = ReadText(path);
        return {text.begin(), text.end()};
    }

    static void WriteCatalog(const std::string& packageName,
                             const std::vector<DefaultBuiltinFileCatalog::CatalogFileEntry>& entries) {
        DefaultBuiltinFileCatalog catalog;
        catalog.PackageName = packageName;
        catalog.PackageVersion = "v1";
        catalog.Wrappers = entries;
        CatalogTools::SerializeToBinary(BuiltinRoot() + "/BuildinCatalog.bytes", catalog);
    }

    // The bundles of a manifest "pkg" v1 of that type (hash-named files
    // with ".bundle"): 0 "a.bundle", 1 "b.bundle", 2 the encrypted "enc.bundle".
    std::shared_ptr<const PackageManifest> Manifest(EBuildBundleType type = EBuildBundleType::AssetBundle) {
        auto second = Bundle("b.bundle", std::string(32, 'b'));
        auto encrypted = Bundle("enc.bundle", std::string(32, 'c'));
        encrypted.Encrypted = true;
        auto draft = Draft({Asset("Assets/a.prefab", 0)},
                           {Bundle("a.bundle", std::string(32, 'a')), std::move(second), std::move(encrypted)});
        draft->PackageName = "pkg";
        draft->PackageVersion = "v1";
        draft->BuildBundleType = type;
        _draft = draft;
        return Build(*draft);
    }

    // An engine bundle file holding one object, at the bundle's built-in path.
    static std::vector<uint8_t> WriteEngineBundle(const PackageBundle& bundle, const std::string& object = "a") {
        engine::BundleContainerWriter writer;
        writer.AddObject(object, engine::TypeOf<engine::GameObject>()->FullName(), "");
        const std::vector<uint8_t> bytes = writer.Build();
        WriteBytes(BuiltinRoot() + "/" + bundle.FileName(), bytes);
        return bytes;
    }

    // The version file, and that version's hash and binary manifest; returns the manifest bytes.
    std::vector<uint8_t> WriteBuiltinVersion(const std::string& version, const std::string& versionText = {}) {
        Manifest();
        _draft->PackageVersion = version;
        const std::vector<uint8_t> bytes = Encode(*_draft);
        WriteText(BuiltinRoot() + "/pkg.version", versionText.empty() ? version : versionText);
        WriteText(BuiltinRoot() + "/pkg_" + version + ".hash", HashUtility::BytesMD5(bytes));
        WriteBytes(BuiltinRoot() + "/pkg_" + version + ".bytes", bytes);
        return bytes;
    }

protected:
    TempDir _dir;
    std::shared_ptr<PackageManifest> _draft;
};

}  // namespace qel::test
