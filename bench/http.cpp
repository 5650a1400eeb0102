// The engine's HTTP layer against a real web server on loopback: 64 files
// of 4 MiB fetched into files with 8 requests in flight, as a downloader
// would. bench/http.sh starts nginx and passes its address; run alone, the
// benchmark reports that it needs the server.
//
// The transfers run on the engine's network thread, so the CPU figure is
// the whole process's (counter cpu_s, per iteration), not the main thread's.

#include "engine/net/DownloadHandlerFile.h"
#include "engine/net/WebRequest.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int Concurrency = 8;

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string Env(const char* name, const char* fallback = "") {
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

void BM_EngineHttp_8x(benchmark::State& state) {
    const std::string base = Env("QEL_BENCH_HTTP_BASE");
    const std::string out = Env("QEL_BENCH_HTTP_OUT");
    const int files = std::atoi(Env("QEL_BENCH_HTTP_FILES", "64").c_str());
    if (base.empty() || out.empty() || files <= 0) {
        state.SkipWithError("needs the web server of bench/http.sh (QEL_BENCH_HTTP_BASE, QEL_BENCH_HTTP_OUT)");
        return;
    }
    char name[32];
    auto fileName = [&](int i) {
        std::snprintf(name, sizeof(name), "f%02d.bin", i);
        return std::string(name);
    };
    uint64_t bytes = 0;
    double cpu = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        state.ResumeTiming();
        const double cpuStart = ProcessCpuSeconds();
        std::vector<std::shared_ptr<qel::engine::WebRequest>> running;
        int next = 0;
        while (next < files || !running.empty()) {
            while (next < files && static_cast<int>(running.size()) < Concurrency) {
                auto request = qel::engine::WebRequest::Get(base + "/" + fileName(next));
                request->SetDownloadHandler(
                    std::make_shared<qel::engine::DownloadHandlerFile>(out + "/" + fileName(next)));
                request->SendWebRequest();
                running.push_back(std::move(request));
                ++next;
            }
            // The main thread polls between frames; a millisecond stands in for a frame.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            for (auto it = running.begin(); it != running.end();) {
                if (!(*it)->IsDone()) {
                    ++it;
                    continue;
                }
                if ((*it)->Result() != qel::engine::WebRequestResult::Success) {
                    state.SkipWithError(((*it)->Url() + " : " + (*it)->Error()).c_str());
                    return;
                }
                bytes += (*it)->DownloadedBytes();
                it = running.erase(it);
            }
        }
        cpu += ProcessCpuSeconds() - cpuStart;
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["cpu_s"] = benchmark::Counter(cpu / static_cast<double>(state.iterations()));
    state.counters["files"] = files;
}

BENCHMARK(BM_EngineHttp_8x)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
