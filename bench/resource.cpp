// Resource layer costs on real bundle container files served by the test
// file system: a load whose provider is already loaded, a cold load with
// three dependency bundles, and the per-request unload over many providers.

#include "core/operations/OperationSystem.h"
#include "core/resource/AssetHandle.h"
#include "core/resource/ProviderOperation.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Player.h"
#include "tests/support/ResourceTestPackage.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

// The bench programs are one source each: take the fixture's file system in.
#include "tests/support/BundleTestFileSystem.cpp"

namespace {

using namespace qel;
using namespace qel::test;

// The benchmarks below use fixed bundle numbers up to 503, so this cannot go below 504 without
// changing them.
constexpr int BundleCount = 1000;
constexpr int AssetsPerBundle = 20;

// Used both to build the package and to look assets up, so the two always agree: bundle 500, asset
// 7 is Assets/B500/A7.
std::string AssetPath(int bundle, int asset) { return fmt::format("Assets/B{}/A{}", bundle, asset); }

// Bundle 0's assets need bundles 1, 2 and 3.
struct Package {
    Package() {
        std::vector<TestBundle> bundles;
        bundles.reserve(BundleCount);
        for (int b = 0; b < BundleCount; ++b) {
            std::vector<TestAsset> assets;
            for (int a = 0; a < AssetsPerBundle; ++a) {
                assets.emplace_back(AssetPath(b, a));
                // The dependencies are given twice, here for each asset and below for the bundle
                // itself; keep the two lists the same.
                if (b == 0) assets.back().Depends = {1, 2, 3};
            }
            bundles.emplace_back(fmt::format("b{}.bundle", b),
                                 b == 0 ? std::vector<int32_t>{1, 2, 3} : std::vector<int32_t>{}, std::move(assets));
        }
        resources = std::make_unique<ResourceTestPackage>(dir.Str(), bundles);
    }
    // The resource package goes first, while the bundles and operations it may use still exist.
    // The two static calls then clear what outlives it, so the next benchmark starts without
    // leftovers.
    ~Package() {
        resources.reset();
        engine::AssetBundle::UnloadAllAssetBundles(true);
        OperationSystem::DestroyAll();
    }
    // Declared before resources, so the directory exists when the package is built in it and is
    // removed last.
    TempDir dir;
    std::unique_ptr<ResourceTestPackage> resources;
};

void BM_LoadLoaded(benchmark::State& state) {
    Package package;
    auto& manager = *package.resources->Manager;
    const auto info = package.resources->Info(AssetPath(500, 7));
    auto keep = manager.LoadAssetAsync(info, 0);  // keeps the provider loaded
    keep->WaitForAsyncComplete();
    // The handle kept above holds its reference through the whole loop, so releasing the inner
    // handle never drops the last one.
    for (auto _ : state) {
        auto handle = manager.LoadAssetAsync(info, 0);
        benchmark::DoNotOptimize(handle->IsDone());
        benchmark::DoNotOptimize(handle->AssetObject());
        handle->Release();
    }
    keep->Release();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoadLoaded);

void BM_LoadCold(benchmark::State& state) {
    Package package;
    auto& manager = *package.resources->Manager;
    const auto info = package.resources->Info(AssetPath(0, 3));
    for (auto _ : state) {
        auto handle = manager.LoadAssetAsync(info, 0);
        while (!handle->IsDone()) ResourceTestPackage::Frame();
        if (handle->Status() != EOperationStatus::Succeeded) state.SkipWithError(handle->LastError().c_str());
        // The handle must be released before the unload call, which is for unused assets only.
        // Both steps are inside the timed loop, so the result covers load and unload together.
        handle->Release();
        manager.TryUnloadUnusedAsset(info, 10);  // cold again: all four bundles unloaded
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoadCold)->Unit(benchmark::kMicrosecond);

void BM_TryUnloadUnusedAsset(benchmark::State& state) {
    Package package;
    auto& manager = *package.resources->Manager;
    // At 20 assets a bundle this fills 500 bundles.
    constexpr int Providers = 10000;
    std::vector<std::shared_ptr<AssetInfo>> infos;
    // Starting at bundle 4 leaves out bundle 0 and its three dependencies. Turn 0 gives B4/A0 and
    // turn 9,999 gives B503/A19.
    for (int i = 0; i < Providers; ++i)
        infos.push_back(package.resources->Info(AssetPath(4 + i / AssetsPerBundle, i % AssetsPerBundle)));
    for (auto _ : state) {
        // Loading and releasing the 10,000 providers is preparation and stays out of the measured
        // time.
        state.PauseTiming();
        std::vector<std::shared_ptr<AssetHandle>> handles;
        handles.reserve(Providers);
        for (const auto& info : infos) handles.push_back(manager.LoadAssetAsync(info, 0));
        while (!handles.back()->IsDone() || !handles.front()->IsDone()) ResourceTestPackage::Frame();
        ResourceTestPackage::Frame();  // the scheduler lets the finished providers go
        for (const auto& handle : handles) handle->Release();
        state.ResumeTiming();
        for (const auto& info : infos) manager.TryUnloadUnusedAsset(info, 10);
        // Shows that the timed calls really unloaded everything; a provider left over would also
        // be found already loaded in the next iteration.
        if (!manager.ActiveProviders().empty()) state.SkipWithError("providers left behind");
    }
    state.SetItemsProcessed(state.iterations() * Providers);
}
// The count is fixed because each iteration carries a long untimed load, which the library would
// not weigh when choosing a count from the timed part.
BENCHMARK(BM_TryUnloadUnusedAsset)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
