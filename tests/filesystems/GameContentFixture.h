#pragma once
// A game's content on real folders, as a shipped client and its content
// server hold it: the built-in copy of version v1 in the package's
// built-in folder (catalog, version, hash, manifest and bundle files) and a
// server folder with v1 and v2, v2 current. v2 keeps v1's "core" bundle and
// its encrypted "secret" bundle byte for byte, changes "level" and adds
// "extra". Each bundle is an engine bundle of one object of an unregistered
// type, so a load hands back its payload, which names bundle and version:
// an asset shows which copy it came from.
//
// Packages run through the real scheduler with real frames; the content
// server runs on loopback only when a test starts it.

#include "core/filesystem/IRemoteServices.h"
#include "core/package/DestroyOperation.h"
#include "core/package/InitializationOperation.h"
#include "core/package/PlayModeParameters.h"
#include "core/package/ResourcePackage.h"
#include "core/package/UpdatePackageManifestOperation.h"
#include "core/resource/AssetHandle.h"
#include "engine/bundle/AssetObject.h"
#include "tests/filesystems/builtin/BuiltinFixture.h"
#include "tests/filesystems/cache/DownloadFixture.h"
#include "tests/support/ContentServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qel::test {

// Opens an "encrypted" bundle (plain bytes here) at the path it is given
// and remembers that path, so a test sees where the bundle was opened.
class PathRecordingDecryption : public IDecryptionServices {
public:
    std::vector<std::string> Paths;
    DecryptResult LoadAssetBundle(const DecryptFileInfo& info) override {
        Paths.push_back(info.FileLoadPath);
        return DecryptResult{engine::AssetBundle::LoadFromFile(info.FileLoadPath), nullptr, nullptr};
    }
    DecryptResult LoadAssetBundleAsync(const DecryptFileInfo& info) override {
        Paths.push_back(info.FileLoadPath);
        return DecryptResult{nullptr, engine::AssetBundle::LoadFromFileAsync(info.FileLoadPath), nullptr};
    }
    DecryptResult LoadAssetBundleFallback(const DecryptFileInfo& info) override { return LoadAssetBundle(info); }
    std::vector<uint8_t> ReadFileData(const DecryptFileInfo&) override { return {}; }
    std::string ReadFileText(const DecryptFileInfo&) override { return {}; }
};

class GameContentFixture : public BuiltinFixture {
public:
    struct Content {
        std::string Bundle;   // bundle name
        std::string Asset;    // the one asset's path
        std::string Payload;  // the object's bytes
        bool Encrypted = false;
    };
    static std::vector<Content> V1() {
        return {{"core.bundle", "Assets/core.asset", "core v1"},
                {"level.bundle", "Assets/level.asset", "level v1"},
                {"secret.bundle", "Assets/secret.asset", "secret v1", true}};
    }
    static std::vector<Content> V2() {
        return {{"core.bundle", "Assets/core.asset", "core v1"},
                {"level.bundle", "Assets/level.asset", "level v2"},
                {"secret.bundle", "Assets/secret.asset", "secret v1", true},
                {"extra.bundle", "Assets/extra.asset", "extra v2"}};
    }

    void TearDown() override {
        _server.reset();
        BuiltinFixture::TearDown();
    }

    std::string ServeRoot() const { return _dir.File("serve"); }
    static std::string CacheManifestPath(const std::string& version, const std::string& extension) {
        return CacheRoot() + "/ManifestFiles/pkg_" + version + extension;
    }
    static std::string CacheBundlePath(const PackageBundle& bundle) {
        return CacheRoot() + "/BundleFiles/" + bundle.FileHash.substr(0, 2) + "/" + bundle.FileHash + "/__data";
    }
    static std::string UnpackBundlePath(const PackageBundle& bundle) {
        return CacheRoot() + "/UnpackBundleFiles/" + bundle.FileHash.substr(0, 2) + "/" + bundle.FileHash + "/__data";
    }
    const PackageBundle& BundleOf(const PackageManifest& manifest, const std::string& name) const {
        for (const auto& bundle : manifest.BundleList)
            if (bundle.BundleName == name) return bundle;
        throw std::logic_error("no bundle " + name);
    }

    // The manifest of that version over those bundles; fills _manifestBytes and _bundleBytes.
    std::shared_ptr<const PackageManifest> Version(const std::string& version, const std::vector<Content>& contents) {
        std::vector<PackageAsset> assets;
        std::vector<PackageBundle> bundles;
        for (const auto& content : contents) {
            engine::BundleContainerWriter writer;
            writer.AddObject(content.Asset, "qel::test::GameText", content.Payload);
            const std::vector<uint8_t> bytes = writer.Build();
            PackageBundle bundle = qel::test::Bundle(content.Bundle, HashUtility::BytesMD5(bytes));
            bundle.FileCRC = HashUtility::BytesCRC32Value(bytes);
            bundle.NativeCRC = engine::BundleContainerWriter::ContainerCrc(bytes);  // what the engine checks
            bundle.FileSize = static_cast<int64_t>(bytes.size());
            bundle.Encrypted = content.Encrypted;
            _bundleBytes[bundle.FileHash] = bytes;
            assets.push_back(qel::test::Asset(content.Asset, static_cast<int32_t>(bundles.size())));
            bundles.push_back(std::move(bundle));
        }
        auto draft = Draft(std::move(assets), std::move(bundles));
        draft->PackageName = "pkg";
        draft->PackageVersion = version;
        _manifestBytes[version] = Encode(*draft);
        return Build(*draft);
    }

    void WriteVersionFiles(const std::string& folder, const std::string& version) const {
        const auto& bytes = _manifestBytes.at(version);
        WriteText(folder + "/pkg_" + version + ".hash", HashUtility::BytesMD5(bytes));
        WriteBytes(folder + "/pkg_" + version + ".bytes", bytes);
    }
    void WriteBundles(const std::string& folder, const PackageManifest& manifest) const {
        for (const auto& bundle : manifest.BundleList)
            WriteBytes(folder + "/" + bundle.FileName(), _bundleBytes.at(bundle.FileHash));
    }

    // The built-in copy of v1 and the server folder of v1 and v2.
    void LayOut() {
        _v1 = Version("v1", V1());
        _v2 = Version("v2", V2());
        WriteText(BuiltinRoot() + "/pkg.version", "v1");
        WriteVersionFiles(BuiltinRoot(), "v1");
        WriteBundles(BuiltinRoot(), *_v1);
        std::vector<DefaultBuiltinFileCatalog::CatalogFileEntry> entries;
        for (const auto& bundle : _v1->BundleList) entries.push_back({bundle.FileHash, bundle.FileName()});
        WriteCatalog("pkg", entries);

        WriteText(ServeRoot() + "/pkg.version", "v2");
        WriteVersionFiles(ServeRoot(), "v1");
        WriteVersionFiles(ServeRoot(), "v2");
        WriteBundles(ServeRoot(), *_v1);
        WriteBundles(ServeRoot(), *_v2);
    }

    void StartServer() { _server.emplace(ServeRoot()); }
    // Requests the server saw for that bundle's file.
    size_t Requests(const PackageBundle& bundle) const { return _server->Requests("/" + bundle.FileName()).size(); }

    // Built-in first (copying its manifest into the cache), cache second;
    // the cache's remote is the content server when one ran, else none.
    HostPlayModeParameters HostParameters() {
        HostPlayModeParameters parameters;
        parameters.BuiltinFileSystemParameters =
            FileSystemParameters::CreateDefaultBuiltinFileSystemParameters(_decryption);
        parameters.BuiltinFileSystemParameters->AddParameter(FileSystemParametersDefine::COPY_BUILDIN_PACKAGE_MANIFEST,
                                                             true);
        std::shared_ptr<IRemoteServices> services;
        if (_server) services = std::make_shared<TestRemoteServices>(_server->BaseUrl(), _server->BaseUrl());
        parameters.CacheFileSystemParameters =
            FileSystemParameters::CreateDefaultCacheFileSystemParameters(services, _decryption);
        return parameters;
    }
    OfflinePlayModeParameters OfflineParameters() {
        OfflinePlayModeParameters parameters;
        parameters.BuiltinFileSystemParameters =
            FileSystemParameters::CreateDefaultBuiltinFileSystemParameters(_decryption);
        return parameters;
    }

    // A package initialised with those parameters; a failed start-up fails the test here.
    std::shared_ptr<ResourcePackage> StartPackage(const InitializeParameters& parameters) {
        auto package = QelAssets::CreatePackage("pkg");
        const auto init = package->InitializeAsync(parameters);
        EXPECT_TRUE(Finish(init)) << "the start-up ends";
        EXPECT_EQ(init->Status(), EOperationStatus::Succeeded) << "start-up: " << init->Error();
        return package;
    }
    void StopPackage(const std::shared_ptr<ResourcePackage>& package) {
        const auto destroy = package->DestroyAsync();
        EXPECT_TRUE(Finish(destroy));
        QelAssets::RemovePackage(package);
    }

    // Frames until the operation is done; false when it never ends.
    template <typename Op>
    static bool Finish(const std::shared_ptr<Op>& op) {
        return WaitUntil([&] { return op->IsDone(); }, [] { Frame(); });
    }

    // The asset's payload as loaded through the package, or the load's error.
    static std::string LoadText(ResourcePackage& package, const std::string& location) {
        const auto handle = package.LoadAssetAsync(location, engine::TypeOf<engine::AssetObject>());
        if (!WaitUntil([&] { return handle->IsDone(); }, [] { Frame(); })) return "the load never ends";
        std::string text = "failed: " + handle->LastError();
        if (handle->Status() == EOperationStatus::Succeeded) {
            const auto object = handle->GetAssetObject<engine::AssetObject>();
            text = object ? object->Text() : "no object";
        }
        handle->Release();
        return text;
    }

    // The payloads of assets whose loads all run at the same time, in the order given.
    static std::vector<std::string> LoadTexts(ResourcePackage& package, const std::vector<std::string>& locations) {
        std::vector<std::shared_ptr<AssetHandle>> handles;
        for (const auto& location : locations)
            handles.push_back(package.LoadAssetAsync(location, engine::TypeOf<engine::AssetObject>()));
        const bool ended = WaitUntil(
            [&] {
                for (const auto& handle : handles)
                    if (!handle->IsDone()) return false;
                return true;
            },
            [] { Frame(); });
        std::vector<std::string> texts;
        for (const auto& handle : handles) {
            std::string text = ended ? "failed: " + handle->LastError() : "the load never ends";
            if (handle->Status() == EOperationStatus::Succeeded) {
                const auto object = handle->GetAssetObject<engine::AssetObject>();
                text = object ? object->Text() : "no object";
            }
            handle->Release();
            texts.push_back(std::move(text));
        }
        return texts;
    }

protected:
    std::shared_ptr<PathRecordingDecryption> _decryption = std::make_shared<PathRecordingDecryption>();
    std::optional<ContentServer> _server;
    std::shared_ptr<const PackageManifest> _v1;
    std::shared_ptr<const PackageManifest> _v2;
    std::map<std::string, std::vector<uint8_t>> _manifestBytes;  // by version
    std::map<std::string, std::vector<uint8_t>> _bundleBytes;    // by file hash
};

}  // namespace qel::test
