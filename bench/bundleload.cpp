// What the main thread feels while big bundles load and transfers end:
// - eight 64 MiB bundle containers loaded asynchronously from disk, the
//   longest frame of a tight RunFrame loop that polls them, beside the same
//   eight loads done synchronously, one a frame;
// - the cost to the main thread of aborting or dropping one of eight local
//   64 MiB file transfers (file:// through engine::WebRequest into files).
// Before each load round the files are evicted from the page cache, so the
// reads come from the disk. bench/bundleload.sh prints the closing line.

#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleContainerWriter.h"
#include "engine/net/DownloadHandlerFile.h"
#include "engine/net/WebRequest.h"
#include "engine/runtime/Lifecycle.h"
#include "engine/runtime/Player.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Bundles = 8;
constexpr size_t BundleBytes = size_t{64} << 20;
constexpr int AbortRounds = 25;  // eight samples a round

std::filesystem::path g_folder;
std::vector<std::string> g_files;

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "text" + std::string here.
std::string Join(std::string a, const std::string& b, const std::string& c = {}) {
    a += b;
    a += c;
    return a;
}

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void WriteBundles() {
    std::vector<uint8_t> payload(BundleBytes);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i + 8 <= payload.size(); i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(payload.data() + i, &x, 8);
    }
    for (int i = 0; i < Bundles; ++i) {
        payload[0] = static_cast<uint8_t>(i);  // eight different containers
        qel::engine::BundleContainerWriter writer;
        writer.AddObject("blob", "Blob", payload);
        const std::string path = (g_folder / Join("b", std::to_string(i), ".bundle")).string();
        writer.WriteToFile(path);
        g_files.push_back(path);
    }
}

// Written data is synced first: the kernel drops only clean pages.
void EvictFromPageCache() {
    for (const auto& path : g_files) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0) continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// Untimed: checks the round and unloads its bundles for the next one.
void EndLoadRound(benchmark::State& state, int loaded) {
    state.PauseTiming();
    if (loaded != Bundles) state.SkipWithError("a bundle was refused");
    qel::engine::AssetBundle::UnloadAllAssetBundles(true);
    state.ResumeTiming();
}

void ReportLoads(benchmark::State& state, double longest) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Bundles * static_cast<int64_t>(BundleBytes));
    state.counters["longest_frame_ms"] = longest;
}

void BM_AsyncLoad_8x64MiB(benchmark::State& state) {
    double longest = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EvictFromPageCache();
        state.ResumeTiming();
        std::vector<std::shared_ptr<qel::engine::AssetBundleCreateRequest>> pending;
        for (const auto& path : g_files) pending.push_back(qel::engine::AssetBundle::LoadFromFileAsync(path));
        int loaded = 0;
        while (!pending.empty()) {
            const auto start = Clock::now();
            qel::engine::Player::RunFrame();
            for (auto it = pending.begin(); it != pending.end();) {
                if (!(*it)->IsDone()) {
                    ++it;
                    continue;
                }
                loaded += (*it)->Bundle() ? 1 : 0;
                it = pending.erase(it);
            }
            longest = std::max(longest, Milliseconds(Clock::now() - start));
            ++frames;
        }
        EndLoadRound(state, loaded);
    }
    ReportLoads(state, longest);
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AsyncLoad_8x64MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same loop with nothing loading, for as long as the async loads take:
// what the machine alone does to the longest frame (other processes, ticks).
void BM_IdleFrameLoop(benchmark::State& state) {
    double longest = 0;
    for (auto _ : state) {
        const auto until = Clock::now() + std::chrono::milliseconds(400);
        for (auto start = Clock::now(); start < until;) {
            qel::engine::Player::RunFrame();
            const auto end = Clock::now();
            longest = std::max(longest, Milliseconds(end - start));
            start = end;
        }
    }
    state.counters["longest_frame_ms"] = longest;
}
BENCHMARK(BM_IdleFrameLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SyncLoad_8x64MiB(benchmark::State& state) {
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EvictFromPageCache();
        state.ResumeTiming();
        int loaded = 0;
        for (const auto& path : g_files) {
            const auto start = Clock::now();
            qel::engine::Player::RunFrame();
            loaded += qel::engine::AssetBundle::LoadFromFile(path) ? 1 : 0;
            longest = std::max(longest, Milliseconds(Clock::now() - start));
        }
        EndLoadRound(state, loaded);
    }
    ReportLoads(state, longest);
}
BENCHMARK(BM_SyncLoad_8x64MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Each round starts eight transfers, lets them get going, then ends them
// one at a time, alternately by Abort() and by dropping the last reference.
void BM_AbortOrDropTransfer(benchmark::State& state) {
    std::vector<double> samples;
    int rounds = 0;
    for (auto _ : state) {
        for (int round = 0; round < AbortRounds; ++round) {
            // A folder per round: the network thread deletes aborted files after Abort() returns.
            const auto out = g_folder / Join("out", std::to_string(rounds++));
            std::filesystem::create_directories(out);
            std::vector<std::shared_ptr<qel::engine::WebRequest>> running;
            for (int i = 0; i < Bundles; ++i) {
                auto request = qel::engine::WebRequest::Get(Join("file://", g_files[i]));
                request->SetDownloadHandler(
                    std::make_shared<qel::engine::DownloadHandlerFile>((out / Join("t", std::to_string(i))).string()));
                request->SendWebRequest();
                running.push_back(std::move(request));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            for (int i = 0; i < Bundles; ++i) {
                const auto start = Clock::now();
                if (i % 2 == 0) running[i]->Abort();
                else running[i].reset();
                samples.push_back(Milliseconds(Clock::now() - start));
            }
        }
    }
    std::sort(samples.begin(), samples.end());
    const size_t at = (samples.size() * 99 + 99) / 100 - 1;  // nearest rank
    state.counters["p99_ms"] = samples.empty() ? 0.0 : samples[std::min(at, samples.size() - 1)];
    state.counters["max_ms"] = samples.empty() ? 0.0 : samples.back();
    state.counters["samples"] = static_cast<double>(samples.size());
}
BENCHMARK(BM_AbortOrDropTransfer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/qel-bench-bundleload.XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::cerr << "bench/bundleload: no temporary folder\n";
        return 1;
    }
    g_folder = pattern;
    WriteBundles();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    qel::engine::Lifecycle::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
    return 0;
}
