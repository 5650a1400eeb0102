// The game's boot path through EasyPackage, beside the bare package doing
// the same work in the same run:
// - offline start of the large built-in package (100,000 assets, 20,000
//   bundles; bench/BuiltinFolder.h): EasyPackage::Create + WhenReady against
//   the bare offline-mode start, frames back to back;
// - StartDownload of 64 bundles of 4 MiB (bench/DownloadContent.h) from
//   nginx into an empty cache, 8 concurrent, with a progress callback that
//   formats a status line as a game does, against a bare host-mode package's
//   manifest update and ResourceDownloaderOperation of the same content;
// - the restart after it: a new facade whose content server is a closed
//   port activates the downloaded version from the cache.
// Between starts the library is reset as a restarted game finds it (the
// test reset), for the bare runs as well, so both start from the same state.
// The scheduler's time slice is 16 ms throughout. Each frame is timed from
// its start to the next one's, host calls included. bench/facade.sh serves
// the download and prints the closing lines.

#include "bench/BuiltinFolder.h"
#include "bench/DownloadContent.h"
#include "core/entry/QelAssets.h"
#include "core/entry/QelLifecycle.h"
#include "core/filesystem/FileSystemParameters.h"
#include "core/filesystem/FileSystemParametersDefine.h"
#include "core/package/DestroyOperation.h"
#include "core/package/InitializationOperation.h"
#include "core/package/PlayModeParameters.h"
#include "core/package/RequestPackageVersionOperation.h"
#include "core/package/ResourceDownloaderOperation.h"
#include "core/package/ResourcePackage.h"
#include "core/package/UpdatePackageManifestOperation.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Player.h"
#include "facade/EasyPackage.h"
#include "filesystems/DefaultFileSystems.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace qel;
using bench::Clock;
using bench::Milliseconds;
using bench::StartFigures;
namespace fs = std::filesystem;

constexpr int64_t TimeSlice = 16;
// A step that never ends fails the run, it does not hang it. A bound in
// time, not frames: an idle frame takes microseconds.
constexpr auto StepLimit = std::chrono::seconds(120);
// Nothing listens there: the restart must not need the server.
const std::string DeadServer = "http://127.0.0.1:1";

fs::path g_folder;
std::string g_serve;  // the folder nginx serves (bench/facade.sh)
std::string g_base;   // its URL
bool g_published = false;
bool g_measuring = false;  // warnings and errors are shown while a measured step runs

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void ClearPersistentData() {
    std::error_code ignored;
    fs::remove_all(g_folder / "persist", ignored);
}

// The library as a freshly started game finds it; files on the disk stay.
void Restart() {
    QelLifecycle::ResetForTests();
    engine::Application::SetStreamingAssetsPath((g_folder / "streaming").string());
    engine::Application::SetPersistentDataPath((g_folder / "persist").string());
    engine::Application::SetDataPath((g_folder / "data").string());
    engine::Application::SetBuildGuid("bench-build");
    QelAssets::Initialize();
    RegisterDefaultFileSystems();
    QelAssets::SetOperationSystemMaxTimeSlice(TimeSlice);
}

// The download package's shipped version: one small bundle, so the boot
// path starts on a manifest of its own as a game does.
void WriteDownloadPackageBuiltin() {
    auto manifest = std::make_shared<PackageManifest>();
    manifest->FileVersion = "2025.9.30";
    manifest->OutputNameStyle = EOutputNameStyle::HashName;
    manifest->BuildBundleType = EBuildBundleType::AssetBundle;
    manifest->PackageName = bench::DownloadPackage;
    manifest->PackageVersion = "v0";
    manifest->PrepareAssetList(1);
    PackageAsset asset;
    asset.AssetPath = "Assets/Bench/shipped.prefab";
    asset.BundleID = 0;
    manifest->FillAsset(std::move(asset), false);
    manifest->PrepareBundleList(1);
    PackageBundle bundle;
    bundle.BundleName = "bench/shipped.bundle";
    bundle.FileHash = HashUtility::StringMD5(bundle.BundleName);
    bundle.FileSize = 1024;
    manifest->FillBundle(std::move(bundle));
    manifest->Initialize();
    bench::WriteBuiltinFolder(*manifest);
}

// Frames back to back until `done` holds; false when it never does.
template <typename Done>
bool RunUntil(Done done, double* longestMs = nullptr, int* frames = nullptr) {
    for (const auto until = Clock::now() + StepLimit; Clock::now() < until;) {
        if (done()) return true;
        const auto start = Clock::now();
        engine::Player::RunFrame();
        if (longestMs) *longestMs = std::max(*longestMs, Milliseconds(Clock::now() - start));
        if (frames) ++*frames;
    }
    return false;
}

// ---- Offline start ----

// The facade's offline start: Create in the first frame, then frames
// until WhenReady has completed.
StartFigures FacadeOfflineStart() {
    StartFigures figures;
    std::shared_ptr<EasyPackage> facade;
    const double cpuStart = bench::ProcessCpuMs();
    while (figures.frames < bench::MaxStartFrames) {
        const auto start = Clock::now();
        if (!facade) facade = EasyPackage::Create("", bench::LargePackageName);
        else if (facade->WhenReady().IsDone()) break;
        engine::Player::RunFrame();
        figures.longestMs = std::max(figures.longestMs, Milliseconds(Clock::now() - start));
        ++figures.frames;
    }
    figures.cpuMs = bench::ProcessCpuMs() - cpuStart;
    const auto& package = facade->UnderlyingPackage();
    figures.ok = facade->WhenReady().IsDone() && facade->LastError().empty() && facade->IsLocallyAvailable() &&
                 package->GetPackageVersion() == bench::LargePackageVersion &&
                 package->GetAssetInfo("UI_item_0") != nullptr;
    if (!figures.ok) std::cerr << "bench/facade: offline start: " << facade->LastError() << "\n";
    return figures;
}

// Arg 0: the bare package, 1: the facade. Arg 2 "first": the first start
// after install (no persistent data), else a later one that finds it.
void BM_OfflineStart(benchmark::State& state) {
    const bool facade = state.range(0) != 0;
    const bool firstStart = state.range(1) != 0;
    const auto once = [facade] {
        Restart();
        ::sync();  // no writeback of earlier starts lands in this one
        if (!facade) return bench::BareOfflineStart(g_measuring);
        g_measuring = true;
        const StartFigures figures = FacadeOfflineStart();
        g_measuring = false;
        return figures;
    };
    ClearPersistentData();
    if (!firstStart) once();  // leaves the persistent folder of a start behind
    std::vector<double> cpu;
    double longest = 0;
    double frames = 0;
    for (auto _ : state) {
        if (firstStart) ClearPersistentData();
        const StartFigures figures = once();
        if (!figures.ok) {
            state.SkipWithError("the offline start did not activate the built-in manifest");
            break;
        }
        cpu.push_back(figures.cpuMs);
        longest = std::max(longest, figures.longestMs);
        frames += figures.frames;
    }
    Restart();
    ClearPersistentData();
    if (cpu.empty()) return;
    state.counters["frames"] = frames / static_cast<double>(cpu.size());
    state.counters["cpu_ms"] = Median(cpu);
    state.counters["cpu_min_ms"] = *std::min_element(cpu.begin(), cpu.end());
    state.counters["cpu_max_ms"] = *std::max_element(cpu.begin(), cpu.end());
    state.counters["longest_frame_ms"] = longest;  // over every iteration
}
BENCHMARK(BM_OfflineStart)
    ->ArgNames({"facade", "first"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// ---- Download and restart ----

bool Publish() {
    g_serve = Env("QEL_BENCH_FACADE_SERVE");
    g_base = Env("QEL_BENCH_FACADE_BASE");
    if (g_serve.empty() || g_base.empty()) return false;
    if (!g_published) {
        bench::PublishDownloadPackage(g_serve);
        WriteDownloadPackageBuiltin();
        g_published = true;
    }
    return true;
}

struct DownloadRun {
    double seconds = -1;  // negative: the download failed
    double longestFrameMs = 0;
    int reports = 0;
};

// The bare package: host mode over an empty cache, initialised and the
// version asked (untimed), then the manifest update and the downloader of
// the whole manifest, timed with every frame.
DownloadRun BareDownload() {
    DownloadRun run;
    HostPlayModeParameters parameters;
    parameters.CacheFileSystemParameters = FileSystemParameters::CreateDefaultCacheFileSystemParameters(
        std::make_shared<bench::BenchRemoteServices>(g_base), nullptr);
    const auto package = QelAssets::CreatePackage(bench::DownloadPackage);
    const auto init = package->InitializeAsync(parameters);
    const auto version = package->RequestPackageVersionAsync(true, 60);
    if (!RunUntil([&] { return init->IsDone() && version->IsDone(); }) ||
        init->Status() != EOperationStatus::Succeeded || version->Status() != EOperationStatus::Succeeded) {
        std::cerr << "bench/facade: bare start: " << init->Error() << version->Error() << "\n";
        return run;
    }
    std::shared_ptr<UpdatePackageManifestOperation> update;
    std::shared_ptr<ResourceDownloaderOperation> downloader;
    g_measuring = true;
    const auto begin = Clock::now();
    for (const auto until = Clock::now() + StepLimit; Clock::now() < until;) {
        const auto start = Clock::now();
        if (!update) {
            update = package->UpdatePackageManifestAsync(version->PackageVersion(), 60);
        } else if (update->IsDone() && !downloader) {
            if (update->Status() != EOperationStatus::Succeeded) break;
            downloader = package->CreateResourceDownloader(bench::DownloadConcurrency, 3);
            downloader->BeginDownload();
        } else if (downloader && downloader->IsDone()) {
            break;
        }
        engine::Player::RunFrame();
        run.longestFrameMs = std::max(run.longestFrameMs, Milliseconds(Clock::now() - start));
    }
    const double seconds = Seconds(Clock::now() - begin);
    g_measuring = false;
    if (downloader && downloader->Status() == EOperationStatus::Succeeded &&
        downloader->TotalDownloadCount() == bench::DownloadFiles)
        run.seconds = seconds;
    else
        std::cerr << "bench/facade: bare download" << (downloader && !downloader->IsDone() ? " did not end: " : ": ")
                  << (update ? update->Error() : "no manifest update") << " / "
                  << (downloader
                          ? downloader->Error() + " (" + std::to_string(downloader->TotalDownloadCount()) + " files)"
                          : "no downloader")
                  << "\n";
    return run;
}

// What a game does with a report: a status line for its loading screen.
struct LoadingScreen {
    int reports = 0;
    std::string line;
    std::string lastText;
    void Report(float progress, const std::string& text) {
        ++reports;
        char percent[16];
        std::snprintf(percent, sizeof percent, "%3d%% ", static_cast<int>(progress * 100.0f + 0.5f));
        line.assign(percent);
        line += text;
        lastText = text;
    }
};

// The facade: offline start on the shipped version and NeedsUpdate
// (untimed), then StartDownload with the defaults, timed with every frame.
DownloadRun FacadeDownload() {
    DownloadRun run;
    const auto facade = EasyPackage::Create(g_base, bench::DownloadPackage);
    Task<bool> needs;
    if (!RunUntil([&] {
            if (!facade->WhenReady().IsDone()) return false;
            if (!needs.Valid()) needs = facade->NeedsUpdate();
            return needs.IsDone();
        }) ||
        !facade->IsLocallyAvailable() || !needs.Result()) {
        std::cerr << "bench/facade: facade start: " << facade->LastError() << "\n";
        return run;
    }
    LoadingScreen screen;
    Task<void> download;
    g_measuring = true;
    const auto begin = Clock::now();
    for (const auto until = Clock::now() + StepLimit; Clock::now() < until;) {
        const auto start = Clock::now();
        if (!download.Valid())
            download = facade->StartDownload(
                [&screen](float progress, const std::string& text) { screen.Report(progress, text); });
        else if (download.IsDone()) break;
        engine::Player::RunFrame();
        run.longestFrameMs = std::max(run.longestFrameMs, Milliseconds(Clock::now() - start));
    }
    const double seconds = Seconds(Clock::now() - begin);
    g_measuring = false;
    run.reports = screen.reports;
    if (download.IsDone() && facade->LastError().empty() && screen.lastText == "Download complete" &&
        facade->ReadLastValidPackageVersion() == bench::DownloadVersion)
        run.seconds = seconds;
    else std::cerr << "bench/facade: StartDownload: " << facade->LastError() << " / " << screen.lastText << "\n";
    return run;
}

struct ActivationRun {
    double ms = -1;  // negative: the activation failed
    double longestFrameMs = 0;
    int frames = 0;
    double startMs = 0;  // the restart's offline start before it (the cache verifies its files)
    double startLongestFrameMs = 0;
};

// The restart after a download: offline start (untimed), then the recorded
// version activated from the cache, timed with every frame.
ActivationRun CachedActivation() {
    ActivationRun run;
    const auto startBegin = Clock::now();
    const auto facade = EasyPackage::Create(DeadServer, bench::DownloadPackage);
    if (!RunUntil([&] { return facade->WhenReady().IsDone(); }, &run.startLongestFrameMs) ||
        !facade->IsLocallyAvailable()) {
        std::cerr << "bench/facade: restart: " << facade->LastError() << "\n";
        return run;
    }
    run.startMs = Milliseconds(Clock::now() - startBegin);
    const std::string version = facade->ReadLastValidPackageVersion();
    Task<bool> activate;
    g_measuring = true;
    const auto begin = Clock::now();
    for (const auto until = Clock::now() + StepLimit; Clock::now() < until;) {
        const auto start = Clock::now();
        if (!activate.Valid()) activate = facade->ActivateManifestVersionAsync(version);
        else if (activate.IsDone()) break;
        engine::Player::RunFrame();
        run.longestFrameMs = std::max(run.longestFrameMs, Milliseconds(Clock::now() - start));
        ++run.frames;
    }
    const double ms = Milliseconds(Clock::now() - begin);
    g_measuring = false;
    if (activate.IsDone() && activate.Result() &&
        facade->UnderlyingPackage()->GetPackageVersion() == bench::DownloadVersion)
        run.ms = ms;
    else std::cerr << "bench/facade: cached activation of \"" << version << "\" failed\n";
    return run;
}

// Each round: the bare download and the facade's with its restart, in
// alternating order, so both see the same machine load; every download
// starts from an empty cache.
void BM_Download_64x4MiB(benchmark::State& state) {
    if (!Publish()) {
        state.SkipWithError("needs the web server of bench/facade.sh (QEL_BENCH_FACADE_SERVE, QEL_BENCH_FACADE_BASE)");
        return;
    }
    const double total = static_cast<double>(bench::DownloadFiles) * static_cast<double>(bench::DownloadFileBytes);
    std::vector<double> bare;
    std::vector<double> facade;
    std::vector<double> activation;
    std::vector<double> activationFrames;
    std::vector<double> restartStart;
    double restartStartLongest = 0;
    double bareLongest = 0;
    double facadeLongest = 0;
    double activationLongest = 0;
    std::vector<double> reports;
    int round = 0;
    for (auto _ : state) {
        const auto bareRound = [] {
            ClearPersistentData();
            Restart();
            ::sync();  // no writeback of earlier rounds lands in this one
            return BareDownload();
        };
        DownloadRun bareRun;
        // Every other round the bare download goes second: neither side always
        // finds the machine as the other one left it.
        if (round % 2 == 0) bareRun = bareRound();
        ClearPersistentData();
        Restart();
        ::sync();
        const DownloadRun facadeRun = FacadeDownload();
        Restart();
        const ActivationRun activationRun = CachedActivation();
        if (round++ % 2 != 0) bareRun = bareRound();
        if (bareRun.seconds <= 0 || facadeRun.seconds <= 0 || activationRun.ms < 0) {
            state.SkipWithError("a download or the cached activation failed");
            break;
        }
        state.SetIterationTime(facadeRun.seconds);
        bare.push_back(total / bareRun.seconds / 1e6);
        facade.push_back(total / facadeRun.seconds / 1e6);
        activation.push_back(activationRun.ms);
        activationFrames.push_back(activationRun.frames);
        restartStart.push_back(activationRun.startMs);
        restartStartLongest = std::max(restartStartLongest, activationRun.startLongestFrameMs);
        bareLongest = std::max(bareLongest, bareRun.longestFrameMs);
        facadeLongest = std::max(facadeLongest, facadeRun.longestFrameMs);
        activationLongest = std::max(activationLongest, activationRun.longestFrameMs);
        reports.push_back(facadeRun.reports);
    }
    Restart();
    ClearPersistentData();
    if (facade.empty()) return;
    state.counters["facade_MBps"] = Median(facade);
    state.counters["facade_MBps_min"] = *std::min_element(facade.begin(), facade.end());
    state.counters["facade_MBps_max"] = *std::max_element(facade.begin(), facade.end());
    state.counters["bare_MBps"] = Median(bare);
    state.counters["bare_MBps_min"] = *std::min_element(bare.begin(), bare.end());
    state.counters["bare_MBps_max"] = *std::max_element(bare.begin(), bare.end());
    state.counters["facade_longest_frame_ms"] = facadeLongest;  // over every round
    state.counters["bare_longest_frame_ms"] = bareLongest;
    state.counters["reports"] = Median(reports);
    state.counters["activation_ms"] = Median(activation);
    state.counters["activation_ms_min"] = *std::min_element(activation.begin(), activation.end());
    state.counters["activation_ms_max"] = *std::max_element(activation.begin(), activation.end());
    state.counters["activation_longest_frame_ms"] = activationLongest;
    state.counters["activation_frames"] = Median(activationFrames);
    state.counters["restart_start_ms"] = Median(restartStart);
    state.counters["restart_start_longest_frame_ms"] = restartStartLongest;
}
BENCHMARK(BM_Download_64x4MiB)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // On the disk beside the other benchmarks' folders (/tmp is not tmpfs here).
    char pattern[] = "/tmp/qel-bench-facade.XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::cerr << "bench/facade: no temporary folder\n";
        return 1;
    }
    g_folder = pattern;
    // Plain entries stay quiet; a warning or an error in a measured step would mean it went wrong.
    engine::Log::SetCaptureHook([](const engine::LogEntry& entry) {
        if (g_measuring && entry.Type != engine::LogType::Log)
            std::cerr << engine::LogTypeName(entry.Type) << ": " << entry.Message << "\n";
    });
    Restart();
    bench::WriteBuiltinFolder(*bench::GenerateLargeManifest());

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QelLifecycle::Shutdown();
    std::error_code ignored;
    fs::remove_all(g_folder, ignored);
    return 0;
}
