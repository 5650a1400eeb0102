// The cost of one diagnostics sample of a large package, built through the
// real resource manager: 10,000 loaded assets (providers) over 2,000
// bundles (loaders), each asset needing one more bundle, and 500 scheduled
// operations with one child each. BM_DebugReport is what sampling every
// frame costs the game (build and encode); the other two split it.

#include "core/diagnostics/DebugReport.h"
#include "core/entry/QelAssets.h"
#include "core/entry/QelLifecycle.h"
#include "core/operations/AsyncOperationBase.h"
#include "core/operations/OperationSystem.h"
#include "core/package/InitializationOperation.h"
#include "core/package/PlayModeParameters.h"
#include "core/package/ResourcePackage.h"
#include "core/package/UpdatePackageManifestOperation.h"
#include "core/resource/AssetHandle.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Player.h"
#include "engine/threads/ThreadPool.h"
#include "tests/support/PackageTestFileSystem.h"
#include "tests/support/ResourceTestPackage.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// The bench programs are one source each: take the fixture's file systems in.
#include "tests/support/BundleTestFileSystem.cpp"
#include "tests/support/PackageTestFileSystem.cpp"

namespace {

using namespace qel;
using namespace qel::test;

// Three timing loops share one fixture, which the first of them to run builds and main destroys.
// The fixture drives loads to completion by running engine frames itself, parks operations that
// stay pending, then checks the counts in a report before anything is timed. No frame runs inside
// the timed loops, so the package state they sample does not advance between iterations. The
// fixture must be released before the library shuts down.
constexpr int BundleCount = 2'000;
constexpr int AssetsPerBundle = 5;
constexpr int OperationCount = 500;

// Never finishes: stays in the scheduler's list, as a long download would.
class IdleOperation : public AsyncOperationBase {
public:
    explicit IdleOperation(std::string desc) : _desc(std::move(desc)) {}
    std::string ClassName() const override { return "IdleOperation"; }

protected:
    // Start and update both leave the status alone, so the operation never reports itself done.
    // Waiting on one with Finish would loop forever.
    void InternalStart() override {}
    void InternalUpdate() override {}
    std::string InternalGetDesc() const override { return _desc; }

private:
    std::string _desc;
};

// An engine frame (the driver runs the scheduler); bundle reads queued in the last one are in.
void Frame() {
    // Waiting for the pool first means the frame that follows sees the finished reads, so progress
    // does not depend on how fast the worker threads are.
    engine::ThreadPool::WaitForIdle();
    engine::Player::RunFrame();
}

// Runs frames with no upper bound until the operation ends, then turns any result other than
// success into an exception. Nothing here catches it, so a broken setup stops the program instead
// of producing figures.
template <typename TOperation>
void Finish(const std::shared_ptr<TOperation>& operation) {
    while (!operation->IsDone()) {
        Frame();
    }
    if (operation->Status() != EOperationStatus::Succeeded) throw std::runtime_error(operation->Error());
}

struct Fixture {
    Fixture() {
        engine::Log::SetCaptureHook([](const engine::LogEntry&) {});
        QelAssets::Initialize();
        PackageTestFileSystem::Register();
        std::vector<TestBundle> bundles;
        bundles.reserve(BundleCount);
        for (int b = 0; b < BundleCount; ++b) {
            // The bundles form a ring: bundle 0 needs 1, and bundle 1999 needs (1999 + 1) % 2000 =
            // 0. No bundle is without a dependency.
            const int32_t other = (b + 1) % BundleCount;
            std::vector<TestAsset> assets;
            for (int a = 0; a < AssetsPerBundle; ++a) {
                // Eight consecutive bundles share a group folder: bundle 9, asset 2 gives
                // Assets/GameRes/Group1/item_9_2.prefab. The load loop below rebuilds these paths,
                // so both formats must change together.
                assets.emplace_back(fmt::format("Assets/GameRes/Group{}/item_{}_{}.prefab", b / 8, b, a));
                assets.back().Depends = {other};
            }
            bundles.emplace_back(fmt::format("gameres_group_{}.bundle", b), std::vector<int32_t>{other},
                                 std::move(assets));
        }
        content = std::make_unique<ResourceTestPackage>(dir.Str(), bundles);
        setup = std::make_shared<PackageTestSetup>();
        setup->Root = dir.Str();
        setup->Manifests["v1"] = content->Manifest;
        OfflinePlayModeParameters parameters;
        parameters.BuiltinFileSystemParameters = PackageTestFileSystem::Parameters(setup);
        package = QelAssets::CreatePackage("DefaultPackage");
        Finish(package->InitializeAsync(parameters));
        Finish(package->UpdatePackageManifestAsync("v1"));

        // All 10,000 loads are requested before the first wait, so they progress together. Handles
        // that finish during an earlier wait are passed over without another frame.
        for (int b = 0; b < BundleCount; ++b)
            for (int a = 0; a < AssetsPerBundle; ++a)
                handles.push_back(
                    package->LoadAssetAsync(fmt::format("Assets/GameRes/Group{}/item_{}_{}.prefab", b / 8, b, a)));
        for (const auto& handle : handles) {
            while (!handle->IsDone()) {
                Frame();
            }
        }
        for (int i = 0; i < OperationCount; ++i) {
            auto operation = std::make_shared<IdleOperation>(fmt::format("PackageVersion : v{}", i));
            // The package name must match the one created above, because the check below counts
            // these operations in that package's data.
            OperationSystem::StartOperation("DefaultPackage", operation);
            operation->AddChildOperation(std::make_shared<IdleOperation>("child"));
        }
        Frame();  // admits them into the list the report walks

        const auto report = QelAssets::GetDebugReport();
        const auto& data = report.PackageDatas.at(0);
        // Guards the figures against a fixture of the wrong size. Exactly 500 operations are
        // expected, not 1,000, so children must not appear as entries of their own, nor may
        // finished loads still be listed.
        if (data.ProviderInfos.size() != static_cast<size_t>(BundleCount * AssetsPerBundle) ||
            data.BundleInfos.size() != static_cast<size_t>(BundleCount) ||
            data.OperationInfos.size() != static_cast<size_t>(OperationCount))
            throw std::runtime_error(fmt::format("the package holds {} providers, {} loaders, {} operations",
                                                 data.ProviderInfos.size(), data.BundleInfos.size(),
                                                 data.OperationInfos.size()));
    }

    // Declared first and so destroyed last: the folder outlives the package, its setup and the
    // handles, which go before it in reverse order.
    TempDir dir;
    std::unique_ptr<ResourceTestPackage> content;
    std::shared_ptr<PackageTestSetup> setup;
    std::shared_ptr<ResourcePackage> package;
    std::vector<std::shared_ptr<AssetHandle>> handles;  // keep the providers loaded
};

// Torn down by main before the library's statics go.
std::unique_ptr<Fixture>& Holder() {
    static std::unique_ptr<Fixture> fixture;
    return fixture;
}
// Built on first use and reused by later calls. Each benchmark calls this ahead of its loop, which
// keeps the expensive construction out of the timing.
Fixture& F() {
    if (!Holder()) Holder() = std::make_unique<Fixture>();
    return *Holder();
}

void BM_DebugReport(benchmark::State& state) {
    F();
    size_t bytes = 0;
    for (auto _ : state) {
        const auto encoded = DebugReport::Serialize(QelAssets::GetDebugReport());
        bytes = encoded.size();
        benchmark::DoNotOptimize(encoded.data());
    }
    state.counters["bytes_per_report"] = static_cast<double>(bytes);
    // A rate counter is divided by the measured time: 200 iterations in 4 seconds show as 50 per
    // second.
    state.counters["reports_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DebugReportBuild(benchmark::State& state) {
    F();
    for (auto _ : state) {
        // The report is destroyed at the end of each iteration, so freeing it is part of the
        // measured cost.
        auto report = QelAssets::GetDebugReport();
        benchmark::DoNotOptimize(report.PackageDatas.data());
    }
}

void BM_DebugReportEncode(benchmark::State& state) {
    // The comma operator makes sure the fixture exists before the report is taken. That single
    // report is encoded in every iteration, leaving the build cost out.
    const auto report = (F(), QelAssets::GetDebugReport());
    size_t bytes = 0;
    for (auto _ : state) {
        const auto encoded = DebugReport::Serialize(report);
        bytes = encoded.size();
        benchmark::DoNotOptimize(encoded.data());
    }
    state.counters["bytes_per_report"] = static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

}  // namespace

BENCHMARK(BM_DebugReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DebugReportBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DebugReportEncode)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Leaves before any benchmark has run, so there is no fixture to release yet.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    // Drops the handles and the package while the library is still up. If no benchmark built the
    // fixture, the holder is empty and this does nothing.
    Holder().reset();
    QelLifecycle::Shutdown();
    benchmark::Shutdown();
    return 0;
}
