#pragma once
// Shared by the offline-start benchmarks (bench/builtin, bench/facade): a
// built-in folder as the build ships it, the large manifest of a game's
// package, and the bare package's offline start over it, timed per frame.
// Main thread only.

#include "core/entry/QelAssets.h"
#include "core/filesystem/FileSystemParameters.h"
#include "core/manifest/ManifestTools.h"
#include "core/manifest/PackageManifest.h"
#include "core/operations/OperationSystem.h"
#include "core/package/DestroyOperation.h"
#include "core/package/InitializationOperation.h"
#include "core/package/PlayModeParameters.h"
#include "core/package/RequestPackageVersionOperation.h"
#include "core/package/ResourcePackage.h"
#include "core/package/UpdatePackageManifestOperation.h"
#include "core/utility/FileUtility.h"
#include "core/utility/HashUtility.h"
#include "core/utility/QelAssetSettingsData.h"
#include "engine/runtime/Player.h"
#include "filesystems/builtin/CatalogTools.h"
#include "filesystems/builtin/DefaultBuiltinFileSystem.h"

#include <time.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace qel::bench {

using Clock = std::chrono::steady_clock;

constexpr int LargeAssetCount = 100'000;
constexpr int LargeBundleCount = 20'000;
constexpr int MaxStartFrames = 100'000;  // a start that never ends fails the run, it does not hang it
inline const std::string LargePackageName = "DefaultPackage";
inline const std::string LargePackageVersion = "2025-12-31-1200";

inline double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Process CPU: the network thread and the pool count as well.
inline double ProcessCpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Laid out like a game's package: categories and groups, five assets a
// bundle, tags, dependencies on earlier bundles (as bench/manifest).
inline std::shared_ptr<PackageManifest> GenerateLargeManifest() {
    static const char* categories[] = {"UI",     "Characters", "Effects",   "Audio",
                                       "Scenes", "Textures",   "Materials", "Configs"};
    static const char* extensions[] = {".prefab", ".png", ".mat", ".asset", ".ogg", ".unity", ".anim", ".json"};
    static const char* tags[] = {"base", "hd", "sd", "dlc1", "preload"};
    std::mt19937 random(1234);
    auto manifest = std::make_shared<PackageManifest>();
    manifest->FileVersion = "2025.9.30";
    manifest->EnableAddressable = true;
    manifest->SupportExtensionless = true;
    manifest->IncludeAssetGUID = true;
    manifest->OutputNameStyle = EOutputNameStyle::HashName;
    manifest->BuildBundleType = EBuildBundleType::AssetBundle;
    manifest->BuildPipeline = "ScriptableBuildPipeline";
    manifest->PackageName = LargePackageName;
    manifest->PackageVersion = LargePackageVersion;

    manifest->BundleList.reserve(LargeBundleCount);
    for (int b = 0; b < LargeBundleCount; ++b) {
        PackageBundle bundle;
        const char* category = categories[b % 8];
        bundle.BundleName = "assets/gameres/" + std::string(category) + "/group_" + std::to_string(b / 8) + ".bundle";
        for (auto& c : bundle.BundleName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        bundle.FileHash = HashUtility::StringMD5(bundle.BundleName);
        bundle.NativeCRC = random();
        bundle.FileCRC = random();
        bundle.FileSize = 10'000 + random() % 5'000'000;
        bundle.Encrypted = random() % 10 == 0;
        for (int t = 0, n = static_cast<int>(random() % 3); t < n; ++t) bundle.Tags.push_back(tags[random() % 5]);
        for (int d = 0, n = b == 0 ? 0 : static_cast<int>(random() % 5); d < n; ++d)
            bundle.DependBundleIDs.push_back(static_cast<int32_t>(random() % b));
        manifest->BundleList.push_back(std::move(bundle));
    }

    manifest->AssetList.reserve(LargeAssetCount);
    for (int a = 0; a < LargeAssetCount; ++a) {
        PackageAsset asset;
        const int bundle = a / (LargeAssetCount / LargeBundleCount);
        const char* category = categories[bundle % 8];
        const std::string name = std::string(category) + "_item_" + std::to_string(a);
        asset.AssetPath = "Assets/GameRes/" + std::string(category) + "/Group" + std::to_string(bundle / 8) + "/" +
                          name + extensions[bundle % 8];
        asset.Address = name;
        asset.AssetGUID = HashUtility::StringMD5(asset.AssetPath);
        for (int t = 0, n = static_cast<int>(random() % 3); t < n; ++t) asset.AssetTags.push_back(tags[random() % 5]);
        asset.BundleID = bundle;
        for (int d = 0, n = static_cast<int>(random() % 6); d < n; ++d)
            asset.DependBundleIDs.push_back(static_cast<int32_t>(random() % LargeBundleCount));
        manifest->AssetList.push_back(std::move(asset));
    }
    return manifest;
}

struct BuiltinFolder {
    std::string ManifestPath;  // the binary manifest
    std::string Hash;          // its MD5, as the hash file holds it
};

// The built-in folder of the manifest's package under the application's
// streaming folder: version, hash, binary manifest and the catalog of
// every bundle file (the bundle files themselves are not needed to start).
inline BuiltinFolder WriteBuiltinFolder(const PackageManifest& manifest) {
    const std::string& name = manifest.PackageName;
    const std::string& version = manifest.PackageVersion;
    const std::string root = DefaultBuiltinFileSystem::GetDefaultBuiltinPackageRoot(name);
    std::filesystem::create_directories(root);

    BuiltinFolder folder;
    folder.ManifestPath = root + "/" + QelAssetSettingsData::GetManifestBinaryFileName(name, version);
    ManifestTools::SerializeToBinary(folder.ManifestPath, manifest, nullptr);
    folder.Hash = HashUtility::BytesMD5(*FileUtility::ReadAllBytes(folder.ManifestPath));
    FileUtility::WriteAllText(root + "/" + QelAssetSettingsData::GetPackageHashFileName(name, version), folder.Hash);
    FileUtility::WriteAllText(root + "/" + QelAssetSettingsData::GetPackageVersionFileName(name), version);

    DefaultBuiltinFileCatalog catalog;
    catalog.PackageName = name;
    catalog.PackageVersion = version;
    catalog.Wrappers.reserve(manifest.BundleList.size());
    for (const PackageBundle& bundle : manifest.BundleList) {
        const std::string fileName =
            bundle.FileHash + ManifestTools::GetBundleFileExtension(bundle.BundleName);  // HashName style
        catalog.Wrappers.push_back({bundle.FileHash, fileName});
    }
    CatalogTools::SerializeToBinary(root + "/BuildinCatalog.bytes", catalog);
    return folder;
}

struct StartFigures {
    int frames = 0;
    double cpuMs = 0;
    double longestMs = 0;
    bool ok = false;
};

// The bare package's offline start of the large package, as a game's
// start-up code drives it: each call is made between frames as soon as the
// step before has finished, and counts toward the frame it starts. The
// package is destroyed afterwards, outside the figures. `measuring` is
// true while the start runs (the teardown's log entries are expected).
inline StartFigures BareOfflineStart(bool& measuring) {
    StartFigures figures;
    const auto package = QelAssets::CreatePackage(LargePackageName);
    std::shared_ptr<InitializationOperation> init;
    std::shared_ptr<RequestPackageVersionOperation> version;
    std::shared_ptr<UpdatePackageManifestOperation> update;

    measuring = true;
    const double cpuStart = ProcessCpuMs();
    while (figures.frames < MaxStartFrames) {
        const auto start = Clock::now();
        if (!init) {
            OfflinePlayModeParameters parameters;
            parameters.BuiltinFileSystemParameters = FileSystemParameters::CreateDefaultBuiltinFileSystemParameters();
            init = package->InitializeAsync(parameters);
        } else if (init->IsDone() && !version) {
            if (init->Status() != EOperationStatus::Succeeded) break;
            version = package->RequestPackageVersionAsync();
        } else if (version && version->IsDone() && !update) {
            if (version->Status() != EOperationStatus::Succeeded) break;
            update = package->UpdateLocalPackageManifestAsync(version->PackageVersion(), true);
        } else if (update && update->IsDone()) {
            figures.ok = update->Status() == EOperationStatus::Succeeded;
            break;
        }
        engine::Player::RunFrame();
        figures.longestMs = std::max(figures.longestMs, Milliseconds(Clock::now() - start));
        ++figures.frames;
    }
    figures.cpuMs = ProcessCpuMs() - cpuStart;
    measuring = false;

    if (figures.ok) {
        const auto manifest = package->GetPackageDetails();
        figures.ok = manifest.PackageVersion == LargePackageVersion && package->GetAssetInfo("UI_item_0") != nullptr;
    }
    const auto destroy = package->DestroyAsync();
    for (int i = 0; i < MaxStartFrames && !destroy->IsDone(); ++i) engine::Player::RunFrame();
    QelAssets::RemovePackage(package);
    // The scheduler drops finished operations a pass later, and with the last of
    // them the old manifest: that must not land in the next start's frames.
    for (int i = 0;
         i < MaxStartFrames && !(OperationSystem::Operations().empty() && OperationSystem::NewOperations().empty());
         ++i)
        engine::Player::RunFrame();
    return figures;
}

}  // namespace qel::bench
