// Start-up verification of a large warm cache: 10,000 bundle folders
// (data files of 1 KiB to 1 MiB, about 2.5 GiB in all, each with its
// 12-byte record) verified by the cache file system's start-up at Low,
// Medium and High, frames run back to back, beside two references over the
// same files: `find | xargs -P$(nproc) cksum`, and the floor, $(nproc)
// threads that take files from a shared counter, read each whole and run
// the CRC-32 over it. The operation system's time slice is 1 ms, so the
// scan and the launches yield as a game with a tight frame budget would.
// A fourth figure runs the floor with only the engine pool's worker count.
//
// Downloads: bench/cache.sh serves a folder from nginx on loopback and
// passes it (QEL_BENCH_CACHE_SERVE, QEL_BENCH_CACHE_BASE); the benchmark
// publishes a package of 64 bundles of 4 MiB there and, in each round,
// fetches the same files once with 8 plain engine requests into files (the
// raw figure, polled as bench/http does) and once as a host-mode package's
// whole pre-download into an empty cache with 8 concurrent downloads,
// frames back to back. Each round also reads /proc/self/io around the
// pre-download for the bytes written per byte downloaded.
//
// Load: a cached 64 MiB bundle container loaded through the cache's
// LoadBundleFile, asynchronously on the pool, frames back to back; once
// with the file evicted from the page cache and once warm, beside the
// engine's own asynchronous load of the same file.
//
// Everything lives in one temporary folder on the disk (not tmpfs) that is
// deleted at the end. bench/cache.sh prints the closing lines.

#include "bench/DownloadContent.h"
#include "core/entry/QelAssets.h"
#include "core/entry/QelLifecycle.h"
#include "core/filesystem/BundleResult.h"
#include "core/filesystem/EFileVerifyLevel.h"
#include "core/filesystem/FSLoadBundleOperation.h"
#include "core/filesystem/FileSystemParameters.h"
#include "core/filesystem/FileSystemParametersDefine.h"
#include "core/filesystem/IRemoteServices.h"
#include "core/manifest/ManifestTools.h"
#include "core/manifest/PackageManifest.h"
#include "core/operations/OperationSystem.h"
#include "core/package/DestroyOperation.h"
#include "core/package/InitializationOperation.h"
#include "core/package/PlayModeParameters.h"
#include "core/package/RequestPackageVersionOperation.h"
#include "core/package/ResourceDownloaderOperation.h"
#include "core/package/ResourcePackage.h"
#include "core/package/UpdatePackageManifestOperation.h"
#include "core/utility/CRC32Algorithm.h"
#include "core/utility/HashUtility.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleContainerWriter.h"
#include "engine/net/DownloadHandlerFile.h"
#include "engine/net/WebRequest.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Player.h"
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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <utility>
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

using qel::bench::Next;
using qel::bench::WriteBytesFile;
using qel::bench::WriteWhole;

// Sizes skewed towards small files (u^3), so the mean is about 256 KiB.
void WriteCache() {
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

// The verification figures share one warm cache, written on first use.
void PrepareVerifyCache() {
    if (!g_dataFiles.empty()) return;
    WriteCache();
    ::sync();    // a cache is not freshly written: no writeback may stall the first start's footprint write
    RunFloor();  // warms the page cache
    RunEngine(qel::EFileVerifyLevel::Low);  // the first start writes the footprint (with its sync)
}

void BM_Verify(benchmark::State& state) {
    PrepareVerifyCache();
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
    PrepareVerifyCache();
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
    PrepareVerifyCache();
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
    PrepareVerifyCache();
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

// ---- Pre-download from nginx ----

using qel::bench::BenchRemoteServices;
using qel::bench::DownloadConcurrency;
using qel::bench::DownloadFileBytes;
using qel::bench::DownloadFiles;
using qel::bench::DownloadPackage;

std::string g_serve;  // the folder nginx serves
std::string g_base;   // its URL
std::vector<std::string> g_serveNames;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The process's I/O counters: wchar counts every byte handed to write(),
// write_bytes what went (or will go) to the block device.
struct ProcIo {
    uint64_t wchar = 0;
    uint64_t writeBytes = 0;
    uint64_t cancelledWriteBytes = 0;
};

ProcIo ReadProcIo() {
    ProcIo io;
    std::ifstream in("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (in >> key >> value) {
        if (key == "wchar:") io.wchar = value;
        else if (key == "write_bytes:") io.writeBytes = value;
        else if (key == "cancelled_write_bytes:") io.cancelledWriteBytes = value;
    }
    return io;
}

// Version "v1" of the package, published once into the served folder.
bool PublishPackage() {
    g_serve = Env("QEL_BENCH_CACHE_SERVE");
    g_base = Env("QEL_BENCH_CACHE_BASE");
    if (g_serve.empty() || g_base.empty()) return false;
    if (g_serveNames.empty()) g_serveNames = qel::bench::PublishDownloadPackage(g_serve);
    return true;
}

// Frames back to back until the operation ends.
template <typename Op>
bool RunFrames(const std::shared_ptr<Op>& op) {
    while (!op->IsDone()) qel::engine::Player::RunFrame();
    if (op->Status() == qel::EOperationStatus::Succeeded) return true;
    std::cerr << "bench/cache: " << op->Error() << "\n";
    return false;
}

struct RawRun {
    double seconds = -1;        // the last byte written (into the page cache)
    double syncedSeconds = -1;  // and then on the disk: the floor for a cache that syncs
};

// The raw figure: 8 engine requests with file handlers, polled a
// millisecond apart as bench/http does; negative seconds on failure.
RawRun RunRawDownload(const fs::path& out) {
    fs::create_directories(out);
    const auto start = Clock::now();
    std::vector<std::shared_ptr<qel::engine::WebRequest>> running;
    size_t next = 0;
    while (next < g_serveNames.size() || !running.empty()) {
        while (next < g_serveNames.size() && static_cast<int>(running.size()) < DownloadConcurrency) {
            auto request = qel::engine::WebRequest::Get(g_base + "/" + g_serveNames[next]);
            request->SetDownloadHandler(
                std::make_shared<qel::engine::DownloadHandlerFile>((out / g_serveNames[next]).string()));
            request->SendWebRequest();
            running.push_back(std::move(request));
            ++next;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (auto it = running.begin(); it != running.end();) {
            if (!(*it)->IsDone()) {
                ++it;
                continue;
            }
            if ((*it)->Result() != qel::engine::WebRequestResult::Success ||
                (*it)->DownloadedBytes() != DownloadFileBytes) {
                std::cerr << "bench/cache: " << (*it)->Url() << " : " << (*it)->Error() << "\n";
                return {};
            }
            it = running.erase(it);
        }
    }
    RawRun run;
    run.seconds = Seconds(Clock::now() - start);
    const int fd = ::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) return {};
    ::close(fd);
    run.syncedSeconds = Seconds(Clock::now() - start);
    return run;
}

struct PreDownloadRun {
    double seconds = -1;
    double longestFrameMs = 0;
    int frames = 0;
    int64_t bytes = 0;
    ProcIo io;  // deltas over the pre-download
};

// A host-mode package over an empty cache at `root`: initialised, version
// and manifest fetched (untimed), then the whole pre-download, timed with
// every frame.
PreDownloadRun RunPreDownload(const fs::path& root) {
    using namespace qel;
    PreDownloadRun run;
    HostPlayModeParameters parameters;
    parameters.CacheFileSystemParameters = FileSystemParameters::CreateDefaultCacheFileSystemParameters(
        std::make_shared<BenchRemoteServices>(g_base), nullptr, root.string());
    parameters.CacheFileSystemParameters->AddParameter(FileSystemParametersDefine::DOWNLOAD_MAX_CONCURRENCY,
                                                       DownloadConcurrency);
    const auto package = QelAssets::CreatePackage(DownloadPackage);
    bool ready = RunFrames(package->InitializeAsync(parameters));
    const auto version = package->RequestPackageVersionAsync(true, 60);
    ready = ready && RunFrames(version) && version->PackageVersion() == "v1";
    ready = ready && RunFrames(package->UpdatePackageManifestAsync("v1", 60));
    if (ready) {
        const auto downloader = package->CreateResourceDownloader(DownloadConcurrency, 2);
        run.bytes = downloader->TotalDownloadBytes();
        ::sync();  // no writeback of earlier rounds lands in this one
        const ProcIo before = ReadProcIo();
        const auto start = Clock::now();
        downloader->BeginDownload();
        while (!downloader->IsDone()) {
            const auto frameStart = Clock::now();
            engine::Player::RunFrame();
            run.longestFrameMs = std::max(run.longestFrameMs, Milliseconds(Clock::now() - frameStart));
            ++run.frames;
        }
        const double seconds = Seconds(Clock::now() - start);
        const ProcIo after = ReadProcIo();
        run.io = {after.wchar - before.wchar, after.writeBytes - before.writeBytes,
                  after.cancelledWriteBytes - before.cancelledWriteBytes};
        if (downloader->Status() == EOperationStatus::Succeeded && downloader->TotalDownloadCount() == DownloadFiles &&
            run.bytes == int64_t{DownloadFiles} * int64_t(DownloadFileBytes))
            run.seconds = seconds;
        else std::cerr << "bench/cache: pre-download failed: " << downloader->Error() << "\n";
    }
    RunFrames(package->DestroyAsync());
    QelAssets::RemovePackage(package);
    return run;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Each round: the raw fetch, then the pre-download, so both see the same
// machine load; throughputs are reported as median, lowest and highest.
void BM_PreDownload_64x4MiB(benchmark::State& state) {
    if (!PublishPackage()) {
        state.SkipWithError("needs the web server of bench/cache.sh (QEL_BENCH_CACHE_SERVE, QEL_BENCH_CACHE_BASE)");
        return;
    }
    const double total = static_cast<double>(DownloadFiles) * static_cast<double>(DownloadFileBytes);
    std::vector<double> cache;
    std::vector<double> raw;
    std::vector<double> rawSynced;
    double longest = 0;
    int frames = 0;
    double amplification = 0;
    double wcharRatio = 0;
    double rawAmplification = 0;
    int round = 0;
    for (auto _ : state) {
        const fs::path rawOut = g_folder / ("raw-" + std::to_string(round));
        const fs::path cacheRoot = g_folder / ("dl-" + std::to_string(round));
        ++round;
        ::sync();
        const ProcIo rawBefore = ReadProcIo();
        const RawRun rawRun = RunRawDownload(rawOut);
        const ProcIo rawAfter = ReadProcIo();
        std::error_code ec;
        fs::remove_all(rawOut, ec);
        const PreDownloadRun run = RunPreDownload(cacheRoot);
        fs::remove_all(cacheRoot, ec);
        if (rawRun.seconds <= 0 || run.seconds <= 0) {
            state.SkipWithError("a download failed");
            return;
        }
        state.SetIterationTime(run.seconds);
        raw.push_back(total / rawRun.seconds);
        rawSynced.push_back(total / rawRun.syncedSeconds);
        cache.push_back(total / run.seconds);
        longest = std::max(longest, run.longestFrameMs);
        frames += run.frames;
        amplification = std::max(amplification, static_cast<double>(run.io.writeBytes) / total);
        wcharRatio = std::max(wcharRatio, static_cast<double>(run.io.wchar) / total);
        rawAmplification =
            std::max(rawAmplification, static_cast<double>(rawAfter.writeBytes - rawBefore.writeBytes) / total);
    }
    state.counters["cache_MBps"] = Median(cache) / 1e6;
    state.counters["cache_MBps_min"] = *std::min_element(cache.begin(), cache.end()) / 1e6;
    state.counters["cache_MBps_max"] = *std::max_element(cache.begin(), cache.end()) / 1e6;
    state.counters["raw_MBps"] = Median(raw) / 1e6;
    state.counters["raw_MBps_min"] = *std::min_element(raw.begin(), raw.end()) / 1e6;
    state.counters["raw_MBps_max"] = *std::max_element(raw.begin(), raw.end()) / 1e6;
    state.counters["raw_synced_MBps"] = Median(rawSynced) / 1e6;
    state.counters["longest_frame_ms"] = longest;
    state.counters["frames"] = frames / static_cast<double>(cache.size());
    state.counters["write_amplification"] = amplification;  // highest of the rounds
    state.counters["wchar_ratio"] = wcharRatio;
    state.counters["raw_write_amplification"] = rawAmplification;
}
BENCHMARK(BM_PreDownload_64x4MiB)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same frame loop with nothing to do, about as long as a pre-download:
// what the machine alone (other processes, ticks) does to the longest frame.
void BM_IdleFrameLoop(benchmark::State& state) {
    double longest = 0;
    for (auto _ : state) {
        const auto until = Clock::now() + std::chrono::milliseconds(600);
        for (auto start = Clock::now(); start < until;) {
            qel::engine::Player::RunFrame();
            const auto end = Clock::now();
            longest = std::max(longest, Milliseconds(end - start));
            start = end;
        }
    }
    state.counters["longest_frame_ms"] = longest;
}
BENCHMARK(BM_IdleFrameLoop)->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- Load of a cached 64 MiB bundle ----

constexpr size_t LoadBundleBytes = size_t{64} << 20;
const std::string LoadPackage = "bench-load";

std::shared_ptr<qel::DefaultCacheFileSystem> g_loadFs;
std::shared_ptr<const qel::PackageManifest> g_loadManifest;

// Written through the cache's own promotion of a verified temp file.
bool PrepareCachedBundle() {
    if (g_loadFs) return true;
    using namespace qel;
    engine::BundleContainerWriter writer;
    std::vector<uint8_t> payload(LoadBundleBytes);
    uint64_t x = 0x2545F4914F6CDD1Dull;
    for (size_t b = 0; b + 8 <= payload.size(); b += 8) {
        const uint64_t v = Next(x);
        std::memcpy(payload.data() + b, &v, 8);
    }
    writer.AddObject("blob", "Blob", payload);
    const std::vector<uint8_t> container = writer.Build();

    auto manifest = std::make_shared<PackageManifest>();
    manifest->FileVersion = "2025.9.30";
    manifest->BuildBundleType = EBuildBundleType::AssetBundle;
    manifest->PackageName = LoadPackage;
    manifest->PackageVersion = "v1";
    manifest->PrepareAssetList(1);
    PackageAsset asset;
    asset.AssetPath = "Assets/Bench/blob.asset";
    asset.BundleID = 0;
    manifest->FillAsset(std::move(asset), false);
    manifest->PrepareBundleList(1);
    PackageBundle bundle;
    bundle.BundleName = "bench/big.bundle";
    bundle.FileHash = HashUtility::BytesMD5(container);
    bundle.FileCRC = CRC32Algorithm::Compute(container);
    bundle.FileSize = static_cast<int64_t>(container.size());
    manifest->FillBundle(std::move(bundle));
    manifest->Initialize();
    g_loadManifest = manifest;

    auto parameters =
        FileSystemParameters::CreateDefaultCacheFileSystemParameters(nullptr, nullptr, (g_folder / "load").string());
    g_loadFs = std::dynamic_pointer_cast<DefaultCacheFileSystem>(parameters.CreateFileSystem(LoadPackage));
    if (!g_loadFs) return false;
    const auto start = g_loadFs->InitializeFileSystemAsync();
    OperationSystem::StartOperation(LoadPackage, start);
    if (!RunFrames(start)) return false;
    const PackageBundle& cached = g_loadManifest->BundleList[0];
    const std::string temp = g_loadFs->GetTempFilePath(cached);
    fs::create_directories(fs::path(temp).parent_path());
    WriteBytesFile(temp, container);
    return g_loadFs->WriteCacheBundleFile(cached, temp);
}

void UnloadCachedBundle() {
    if (!g_loadFs) return;
    g_loadFs->OnDestroy();
    g_loadFs.reset();
    qel::OperationSystem::ClearPackageOperation(LoadPackage);
    qel::QelAssets::Update();
}

void EvictFromPageCache(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fdatasync(fd);  // the kernel drops only clean pages
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// Arg 1: the file is evicted before each load; 0: warm.
void BM_LoadCached64MiB(benchmark::State& state) {
    if (!PrepareCachedBundle()) {
        state.SkipWithError("the cached bundle could not be written");
        return;
    }
    const bool cold = state.range(0) != 0;
    const qel::PackageBundle& bundle = g_loadManifest->BundleList[0];
    const std::string path = g_loadFs->GetCacheBundleFileLoadPath(bundle);
    std::vector<double> times;
    double longest = 0;
    for (auto _ : state) {
        if (cold) EvictFromPageCache(path);
        const auto start = Clock::now();
        const auto op = g_loadFs->LoadBundleFile(bundle);
        qel::OperationSystem::StartOperation(LoadPackage, op);
        while (!op->IsDone()) {
            const auto frameStart = Clock::now();
            qel::engine::Player::RunFrame();
            longest = std::max(longest, Milliseconds(Clock::now() - frameStart));
        }
        const double seconds = Seconds(Clock::now() - start);
        if (op->Status() != qel::EOperationStatus::Succeeded || !op->Result) {
            state.SkipWithError(("load failed: " + op->Error()).c_str());
            return;
        }
        op->Result->UnloadBundleFile();
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    state.counters["ms"] = Median(times) * 1e3;
    state.counters["ms_min"] = *std::min_element(times.begin(), times.end()) * 1e3;
    state.counters["ms_max"] = *std::max_element(times.begin(), times.end()) * 1e3;
    state.counters["longest_frame_ms"] = longest;
}
BENCHMARK(BM_LoadCached64MiB)->Arg(1)->Arg(0)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The engine's own asynchronous load of the same file, evicted first: what
// the cache's load adds to it.
void BM_EngineLoad64MiB(benchmark::State& state) {
    if (!PrepareCachedBundle()) {
        state.SkipWithError("the cached bundle could not be written");
        return;
    }
    const std::string path = g_loadFs->GetCacheBundleFileLoadPath(g_loadManifest->BundleList[0]);
    std::vector<double> times;
    double longest = 0;
    for (auto _ : state) {
        EvictFromPageCache(path);
        const auto start = Clock::now();
        const auto request = qel::engine::AssetBundle::LoadFromFileAsync(path);
        while (!request->IsDone()) {
            const auto frameStart = Clock::now();
            qel::engine::Player::RunFrame();
            longest = std::max(longest, Milliseconds(Clock::now() - frameStart));
        }
        const double seconds = Seconds(Clock::now() - start);
        if (!request->Bundle()) {
            state.SkipWithError("the engine refused the bundle");
            return;
        }
        request->Bundle()->Unload(true);
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    state.counters["ms"] = Median(times) * 1e3;
    state.counters["longest_frame_ms"] = longest;
}
BENCHMARK(BM_EngineLoad64MiB)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    qel::engine::Application::SetBuildGuid("bench-build");
    qel::QelAssets::Initialize();
    qel::RegisterDefaultFileSystems();
    qel::OperationSystem::SetMaxTimeSlice(1);
    g_folder = fs::temp_directory_path() / ("qel-bench-cache-" + std::to_string(::getpid()));
    fs::create_directories(g_folder);
    benchmark::RunSpecifiedBenchmarks();
    UnloadCachedBundle();
    benchmark::Shutdown();
    qel::QelLifecycle::Shutdown();
    std::error_code ec;
    fs::remove_all(g_folder, ec);
    return 0;
}
