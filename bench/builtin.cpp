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

#include "bench/BuiltinFolder.h"
#include "core/entry/QelAssets.h"
#include "core/entry/QelLifecycle.h"
#include "core/manifest/ManifestTools.h"
#include "core/manifest/PackageManifest.h"
#include "core/utility/FileUtility.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "filesystems/DefaultFileSystems.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace qel;
using bench::StartFigures;

constexpr int64_t TimeSlice = 16;

std::filesystem::path g_folder;
bool g_starting = false;  // log entries are shown while a start runs; the teardown's are expected
std::string g_manifestPath;
std::string g_hash;

// The built-in folder as the build ships it.
void WriteBuiltinFolder() {
    engine::Application::SetStreamingAssetsPath((g_folder / "streaming").string());
    engine::Application::SetPersistentDataPath((g_folder / "persist").string());
    engine::Application::SetBuildGuid("bench-build");
    const bench::BuiltinFolder folder = bench::WriteBuiltinFolder(*bench::GenerateLargeManifest());
    g_manifestPath = folder.ManifestPath;
    g_hash = folder.Hash;
}

// One offline start of the bare package.
StartFigures OfflineStart(bool firstStart) {
    const StartFigures figures = bench::BareOfflineStart(g_starting);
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
        const double cpuStart = bench::ProcessCpuMs();
        auto bytes = FileUtility::ReadAllBytes(g_manifestPath);
        const bool verified = bytes && ManifestTools::VerifyManifestData(*bytes, g_hash);
        auto manifest = verified ? ManifestTools::DeserializeFromBinary(std::move(*bytes), nullptr) : nullptr;
        cpu.push_back(bench::ProcessCpuMs() - cpuStart);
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
