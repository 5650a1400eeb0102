// Offline start of a package whose built-in manifest holds 100,000 assets
// in 20,000 bundles, with the scheduler's time slice at 16 ms: an
// offline-mode package initialises over a real built-in folder (catalog of
// every bundle), reads the built-in version and activates it, frames back
// to back until the manifest is active. Each frame is timed from its start
// to the next one's, host calls included, so the longest frame is what a
// player would see. Beside it, in the same run, the same manifest file read
// synchronously (read + hash check + parse in one go) is the floor the
// offline start's CPU is measured against. bench/builtin.sh prints the
// closing line.

#include "core/entry/QelAssets.h"
#include "core/entry/QelLifecycle.h"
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
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Player.h"
#include "filesystems/DefaultFileSystems.h"
#include "filesystems/builtin/CatalogTools.h"
#include "filesystems/builtin/DefaultBuiltinFileSystem.h"

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace qel;
using Clock = std::chrono::steady_clock;

constexpr int AssetCount = 100'000;
constexpr int BundleCount = 20'000;
constexpr int64_t TimeSlice = 16;
constexpr int MaxFrames = 100'000;  // a start that never ends fails the run, it does not hang it
const std::string PackageName = "DefaultPackage";
const std::string Version = "2025-12-31-1200";

std::filesystem::path g_folder;
bool g_starting = false;  // log entries are shown while a start runs; the teardown's are expected
std::string g_manifestPath;
std::string g_hash;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Process CPU: the network thread and the pool count as well.
double ProcessCpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Laid out like a game's package: categories and groups, five assets a
// bundle, tags, dependencies on earlier bundles (as bench/manifest).
std::shared_ptr<PackageManifest> Generate() {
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
    manifest->PackageName = PackageName;
    manifest->PackageVersion = Version;

    manifest->BundleList.reserve(BundleCount);
    for (int b = 0; b < BundleCount; ++b) {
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

    manifest->AssetList.reserve(AssetCount);
    for (int a = 0; a < AssetCount; ++a) {
        PackageAsset asset;
        const int bundle = a / (AssetCount / BundleCount);
        const char* category = categories[bundle % 8];
        const std::string name = std::string(category) + "_item_" + std::to_string(a);
        asset.AssetPath = "Assets/GameRes/" + std::string(category) + "/Group" + std::to_string(bundle / 8) + "/" +
                          name + extensions[bundle % 8];
        asset.Address = name;
        asset.AssetGUID = HashUtility::StringMD5(asset.AssetPath);
        for (int t = 0, n = static_cast<int>(random() % 3); t < n; ++t) asset.AssetTags.push_back(tags[random() % 5]);
        asset.BundleID = bundle;
        for (int d = 0, n = static_cast<int>(random() % 6); d < n; ++d)
            asset.DependBundleIDs.push_back(static_cast<int32_t>(random() % BundleCount));
        manifest->AssetList.push_back(std::move(asset));
    }
    return manifest;
}

// The built-in folder as the build ships it: version, hash, binary
// manifest and the catalog of every bundle file.
void WriteBuiltinFolder() {
    engine::Application::SetStreamingAssetsPath((g_folder / "streaming").string());
    engine::Application::SetPersistentDataPath((g_folder / "persist").string());
    engine::Application::SetBuildGuid("bench-build");
    const std::string root = DefaultBuiltinFileSystem::GetDefaultBuiltinPackageRoot(PackageName);
    std::filesystem::create_directories(root);

    const auto manifest = Generate();
    g_manifestPath = root + "/" + QelAssetSettingsData::GetManifestBinaryFileName(PackageName, Version);
    ManifestTools::SerializeToBinary(g_manifestPath, *manifest, nullptr);
    g_hash = HashUtility::BytesMD5(*FileUtility::ReadAllBytes(g_manifestPath));
    FileUtility::WriteAllText(root + "/" + QelAssetSettingsData::GetPackageHashFileName(PackageName, Version), g_hash);
    FileUtility::WriteAllText(root + "/" + QelAssetSettingsData::GetPackageVersionFileName(PackageName), Version);

    DefaultBuiltinFileCatalog catalog;
    catalog.PackageName = PackageName;
    catalog.PackageVersion = Version;
    catalog.Wrappers.reserve(manifest->BundleList.size());
    for (const PackageBundle& bundle : manifest->BundleList) {
        const std::string fileName =
            bundle.FileHash + ManifestTools::GetBundleFileExtension(bundle.BundleName);  // HashName style
        catalog.Wrappers.push_back({bundle.FileHash, fileName});
    }
    CatalogTools::SerializeToBinary(root + "/BuildinCatalog.bytes", catalog);
}

struct StartFigures {
    int frames = 0;
    double cpuMs = 0;
    double longestMs = 0;
    bool ok = false;
};

// One offline start, as a game's start-up code drives it: each call is
// made between frames as soon as the step before has finished, and counts
// toward the frame it starts.
StartFigures OfflineStart(bool firstStart) {
    StartFigures figures;
    const auto package = QelAssets::CreatePackage(PackageName);
    std::shared_ptr<InitializationOperation> init;
    std::shared_ptr<RequestPackageVersionOperation> version;
    std::shared_ptr<UpdatePackageManifestOperation> update;

    g_starting = true;
    const double cpuStart = ProcessCpuMs();
    while (figures.frames < MaxFrames) {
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
    g_starting = false;

    if (figures.ok) {
        const auto manifest = package->GetPackageDetails();
        figures.ok = manifest.PackageVersion == Version && package->GetAssetInfo("UI_item_0") != nullptr;
    }
    const auto destroy = package->DestroyAsync();
    for (int i = 0; i < MaxFrames && !destroy->IsDone(); ++i) engine::Player::RunFrame();
    QelAssets::RemovePackage(package);
    // The scheduler drops finished operations a pass later, and with the last of
    // them the old manifest: that must not land in the next start's frames.
    for (int i = 0;
         i < MaxFrames && !(OperationSystem::Operations().empty() && OperationSystem::NewOperations().empty()); ++i)
        engine::Player::RunFrame();
    if (firstStart) {
        // As installed: the next start finds no persistent data of this one.
        std::error_code ignored;
        std::filesystem::remove_all(g_folder / "persist", ignored);
    }
    return figures;
}

// Arg 1: the first start after install (the persistent folder is written,
// the footprint synced to disk); arg 0: a later start, which finds it.
void BM_OfflineStart(benchmark::State& state) {
    const bool firstStart = state.range(0) != 0;
    if (!firstStart) OfflineStart(false);  // leaves the persistent folder of a start behind
    std::vector<double> cpu;
    double longest = 0;
    double frames = 0;
    for (auto _ : state) {
        const StartFigures figures = OfflineStart(firstStart);
        if (!figures.ok) {
            state.SkipWithError("the offline start did not activate the built-in manifest");
            break;
        }
        cpu.push_back(figures.cpuMs);
        longest = std::max(longest, figures.longestMs);
        frames += figures.frames;
    }
    if (cpu.empty()) return;
    const auto n = static_cast<double>(cpu.size());
    double sum = 0;
    for (const double c : cpu) sum += c;
    state.counters["frames"] = frames / n;
    state.counters["cpu_ms"] = sum / n;
    state.counters["cpu_min_ms"] = *std::min_element(cpu.begin(), cpu.end());
    state.counters["cpu_max_ms"] = *std::max_element(cpu.begin(), cpu.end());
    state.counters["longest_frame_ms"] = longest;  // over every iteration
    if (!firstStart) {
        std::error_code ignored;
        std::filesystem::remove_all(g_folder / "persist", ignored);
    }
}
BENCHMARK(BM_OfflineStart)
    ->ArgName("first")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// The floor: the same file read, checked and parsed in one synchronous go.
void BM_SyncManifestRead(benchmark::State& state) {
    std::vector<double> cpu;
    for (auto _ : state) {
        const double cpuStart = ProcessCpuMs();
        auto bytes = FileUtility::ReadAllBytes(g_manifestPath);
        const bool verified = bytes && ManifestTools::VerifyManifestData(*bytes, g_hash);
        auto manifest = verified ? ManifestTools::DeserializeFromBinary(std::move(*bytes), nullptr) : nullptr;
        cpu.push_back(ProcessCpuMs() - cpuStart);
        if (!manifest) {
            state.SkipWithError("the synchronous read failed");
            break;
        }
        // Freeing is not reading; the offline start frees outside its figures too.
        state.PauseTiming();
        manifest.reset();
        state.ResumeTiming();
    }
    if (cpu.empty()) return;
    double sum = 0;
    for (const double c : cpu) sum += c;
    state.counters["cpu_ms"] = sum / static_cast<double>(cpu.size());
    state.counters["cpu_min_ms"] = *std::min_element(cpu.begin(), cpu.end());
    state.counters["cpu_max_ms"] = *std::max_element(cpu.begin(), cpu.end());
}
BENCHMARK(BM_SyncManifestRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    char pattern[] = "/tmp/qel-bench-builtin.XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::cerr << "bench/builtin: no temporary folder\n";
        return 1;
    }
    g_folder = pattern;
    // Plain entries stay quiet; a warning or an error during a start would mean it went wrong.
    engine::Log::SetCaptureHook([](const engine::LogEntry& entry) {
        if (g_starting && entry.Type != engine::LogType::Log)
            std::cerr << engine::LogTypeName(entry.Type) << ": " << entry.Message << '\n';
    });
    WriteBuiltinFolder();
    QelAssets::Initialize();
    RegisterDefaultFileSystems();
    QelAssets::SetOperationSystemMaxTimeSlice(TimeSlice);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QelLifecycle::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
    return 0;
}
