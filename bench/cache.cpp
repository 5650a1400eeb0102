// Start-up verification of a large warm cache: 10,000 bundle folders
// (data files of 1 KiB to 1 MiB, about 2.5 GiB in all, each with its
// 12-byte record) verified by the cache file system's start-up at Low,
// Medium and High, frames run back to back, beside two references over the
// same files: `find | xargs -P$(nproc) cksum`, and the floor, $(nproc)
// threads that take files from a shared counter, read each whole and run
// the CRC-32 over it. The operation system's time slice is 1 ms, so the
// scan and the launches yield as a game with a tight frame budget would.
// A fourth figure runs the floor with only the engine pool's worker count.
// The files live in one temporary folder that is deleted at the end.
// bench/cache.sh prints the closing line.

#include "core/entry/QelAssets.h"
#include "core/entry/QelLifecycle.h"
#include "core/filesystem/EFileVerifyLevel.h"
#include "core/filesystem/FileSystemParameters.h"
#include "core/filesystem/FileSystemParametersDefine.h"
#include "core/operations/OperationSystem.h"
#include "core/utility/CRC32Algorithm.h"
#include "engine/runtime/Application.h"
#include "engine/threads/ThreadPool.h"
#include "filesystems/DefaultFileSystems.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int Files = 10000;
constexpr size_t MinBytes = size_t{1} << 10;
constexpr size_t MaxBytes = size_t{1} << 20;

fs::path g_folder;
std::string g_root;
std::vector<std::string> g_dataFiles;
uint64_t g_totalBytes = 0;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

uint64_t Next(uint64_t& x) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
}

void WriteWhole(const std::string& path, const uint8_t* data, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ::close(fd);
}

// Sizes skewed towards small files (u^3), so the mean is about 256 KiB.
void WriteCache() {
    g_folder = fs::temp_directory_path() / ("qel-bench-cache-" + std::to_string(::getpid()));
    g_root = (g_folder / "pkg").string();
    std::vector<uint8_t> payload(MaxBytes);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (auto& b : payload) b = static_cast<uint8_t>(Next(x));
    for (int i = 0; i < Files; ++i) {
        char hash[33];
        std::snprintf(hash, sizeof hash, "%016llx%016llx", static_cast<unsigned long long>(Next(x)),
                      static_cast<unsigned long long>(i));
        const double u = static_cast<double>(Next(x) % 1000000) / 1000000.0;
        const size_t size = MinBytes + static_cast<size_t>(static_cast<double>(MaxBytes - MinBytes) * u * u * u);
        const size_t offset = static_cast<size_t>(Next(x) % (MaxBytes - size + 1));
        const std::string folder = g_root + "/BundleFiles/" + std::string(hash, 2) + "/" + hash;
        fs::create_directories(folder);
        const uint8_t* data = payload.data() + offset;
        WriteWhole(folder + "/__data", data, size);
        uint8_t info[12];
        const uint32_t crc = qel::CRC32Algorithm::Compute(std::span<const uint8_t>(data, size));
        const int64_t length = static_cast<int64_t>(size);
        for (int b = 0; b < 4; ++b) info[b] = static_cast<uint8_t>(crc >> (8 * b));
        for (int b = 0; b < 8; ++b) info[4 + b] = static_cast<uint8_t>(static_cast<uint64_t>(length) >> (8 * b));
        WriteWhole(folder + "/__info", info, sizeof info);
        g_dataFiles.push_back(folder + "/__data");
        g_totalBytes += size;
    }
}

// The floor: every core (or the given number of threads) reads whole
// files and runs the CRC-32 over them.
double RunFloor(unsigned threads = std::max(1u, std::thread::hardware_concurrency())) {
    std::atomic<size_t> next{0};
    std::atomic<uint32_t> sink{0};
    const auto start = Clock::now();
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            std::vector<uint8_t> buffer(MaxBytes);
            for (size_t i; (i = next.fetch_add(1)) < g_dataFiles.size();) {
                const int fd = ::open(g_dataFiles[i].c_str(), O_RDONLY | O_CLOEXEC);
                size_t got = 0;
                for (ssize_t n; (n = ::read(fd, buffer.data() + got, buffer.size() - got)) > 0;)
                    got += static_cast<size_t>(n);
                ::close(fd);
                sink.fetch_xor(qel::CRC32Algorithm::Compute(std::span<const uint8_t>(buffer.data(), got)));
            }
        });
    }
    for (auto& t : pool) t.join();
    return Seconds(Clock::now() - start);
}

double RunXargs() {
    const std::string command = "find '" + g_root + "' -type f | xargs -P" +
                                std::to_string(std::max(1u, std::thread::hardware_concurrency())) +
                                " cksum > /dev/null";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::cerr << "bench/cache: xargs cksum failed\n";
        std::exit(1);
    }
    return Seconds(Clock::now() - start);
}

struct EngineRun {
    double seconds = 0;
    double longestFrameMs = 0;
    int frames = 0;
};

EngineRun RunEngine(qel::EFileVerifyLevel level) {
    using namespace qel;
    auto parameters = FileSystemParameters::CreateDefaultCacheFileSystemParameters(nullptr, nullptr, g_root);
    parameters.AddParameter(FileSystemParametersDefine::FILE_VERIFY_LEVEL, level);
    const auto fileSystem = parameters.CreateFileSystem("bench");
    EngineRun run;
    const auto start = Clock::now();
    const auto op = fileSystem->InitializeFileSystemAsync();
    OperationSystem::StartOperation("bench", op);
    while (!op->IsDone()) {
        const auto frameStart = Clock::now();
        QelAssets::Update();
        run.longestFrameMs =
            std::max(run.longestFrameMs, std::chrono::duration<double, std::milli>(Clock::now() - frameStart).count());
        ++run.frames;
    }
    run.seconds = Seconds(Clock::now() - start);
    if (op->Status() != EOperationStatus::Succeeded || fileSystem->FileCount() != Files) {
        std::cerr << "bench/cache: start-up failed: " << op->Error() << " (" << fileSystem->FileCount()
                  << " records)\n";
        std::exit(1);
    }
    fileSystem->OnDestroy();
    OperationSystem::ClearPackageOperation("bench");
    QelAssets::Update();
    return run;
}

void BM_Verify(benchmark::State& state) {
    const auto level = static_cast<qel::EFileVerifyLevel>(state.range(0));
    double best = 1e9;
    double longest = 0;
    int frames = 0;
    for (auto _ : state) {
        const EngineRun run = RunEngine(level);
        state.SetIterationTime(run.seconds);
        best = std::min(best, run.seconds);
        longest = std::max(longest, run.longestFrameMs);
        frames = run.frames;
    }
    state.counters["seconds"] = best;
    state.counters["longest_frame_ms"] = longest;
    state.counters["frames"] = frames;
    state.counters["GiB"] = static_cast<double>(g_totalBytes) / double(1 << 30);
}
BENCHMARK(BM_Verify)->Arg(1)->Arg(2)->Arg(3)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_XargsCksum(benchmark::State& state) {
    double best = 1e9;
    for (auto _ : state) {
        const double s = RunXargs();
        state.SetIterationTime(s);
        best = std::min(best, s);
    }
    state.counters["seconds"] = best;
}
BENCHMARK(BM_XargsCksum)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Floor(benchmark::State& state) {
    double best = 1e9;
    for (auto _ : state) {
        const double s = RunFloor();
        state.SetIterationTime(s);
        best = std::min(best, s);
    }
    state.counters["seconds"] = best;
}
BENCHMARK(BM_Floor)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same floor with only as many threads as the engine's pool has
// workers: what the verification could reach with the pool it is given.
void BM_FloorPoolThreads(benchmark::State& state) {
    int32_t workers = 0;
    int32_t io = 0;
    qel::engine::ThreadPool::GetMaxThreads(workers, io);
    double best = 1e9;
    for (auto _ : state) {
        const double s = RunFloor(static_cast<unsigned>(std::max(1, workers)));
        state.SetIterationTime(s);
        best = std::min(best, s);
    }
    state.counters["seconds"] = best;
    state.counters["pool_threads"] = workers;
}
BENCHMARK(BM_FloorPoolThreads)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    qel::engine::Application::SetBuildGuid("bench-build");
    qel::QelAssets::Initialize();
    qel::RegisterDefaultFileSystems();
    qel::OperationSystem::SetMaxTimeSlice(1);
    WriteCache();
    ::sync();    // a cache is not freshly written: no writeback may stall the first start's footprint write
    RunFloor();  // warms the page cache
    RunEngine(qel::EFileVerifyLevel::Low);  // the first start writes the footprint (with its sync)
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    qel::QelLifecycle::Shutdown();
    std::error_code ec;
    fs::remove_all(g_folder, ec);
    return 0;
}
