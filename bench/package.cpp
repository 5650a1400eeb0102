// Package queries and download lists over a large manifest (100,000 assets
// in 20,000 bundles) active in a custom play mode of two fixture file
// systems, none of the bundles held: resolving a location, asking whether
// an asset needs a download, and building the whole-manifest and by-tag
// download lists (one tag on 10% of the bundles). BM_DownloadListByAll is
// measured against BM_Baseline_NeedDownloadPass, one pass over the bundle
// list doing the same routing walk and asking the owner's NeedDownload.

#include "core/entry/QelAssets.h"
#include "core/entry/QelLifecycle.h"
#include "core/manifest/AssetInfo.h"
#include "core/manifest/PackageManifest.h"
#include "core/operations/OperationSystem.h"
#include "core/package/InitializationOperation.h"
#include "core/package/PlayModeParameters.h"
#include "core/package/ResourceDownloaderOperation.h"
#include "core/package/ResourcePackage.h"
#include "core/package/UpdatePackageManifestOperation.h"
#include "engine/runtime/Log.h"
#include "tests/support/PackageTestFileSystem.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

// The bench programs are one source each: take the fixture's file systems in.
#include "tests/support/BundleTestFileSystem.cpp"
#include "tests/support/PackageTestFileSystem.cpp"

namespace {

using namespace qel;
using namespace qel::test;

// AssetCount must be a whole multiple of BundleCount, because Generate divides one by the other to
// place assets: 100,000 / 20,000 gives 5 assets to a bundle. With 100 assets and 30 bundles the
// quotient would be 3, and asset 99 would name bundle 33, past the end of the list.
constexpr int AssetCount = 100'000;
constexpr int BundleCount = 20'000;
constexpr int LookupCount = 10'000;
const std::string Tag = "dlc1";

// The fixed seed and plain remainders give the same manifest on every run, so timings stay
// comparable. Adding, removing or reordering a draw changes all values drawn after it.
std::shared_ptr<PackageManifest> Generate() {
    std::mt19937 random(1234);
    auto manifest = std::make_shared<PackageManifest>();
    manifest->FileVersion = "2025.9.30";
    manifest->EnableAddressable = true;
    manifest->BuildBundleType = EBuildBundleType::AssetBundle;
    manifest->PackageName = "DefaultPackage";
    manifest->PackageVersion = "v1";
    manifest->PrepareAssetList(AssetCount);
    for (int a = 0; a < AssetCount; ++a) {
        PackageAsset asset;
        // Assets 0 to 4 go to bundle 0, and asset 99,999 goes to bundle 19,999.
        const int bundle = a / (AssetCount / BundleCount);
        // Eight bundles, so 40 assets, share a folder: asset 47 is in bundle 9 and gets
        // Group1/item_47.
        asset.AssetPath =
            "Assets/GameRes/Group" + std::to_string(bundle / 8) + "/item_" + std::to_string(a) + ".prefab";
        asset.Address = "item_" + std::to_string(a);
        asset.BundleID = bundle;
        // Zero to five dependencies, with the count drawn once before the loop. The same bundle
        // may be drawn twice, and so may the asset's own.
        for (int d = 0, n = static_cast<int>(random() % 6); d < n; ++d)
            asset.DependBundleIDs.push_back(static_cast<int32_t>(random() % BundleCount));
        manifest->FillAsset(std::move(asset), false);
    }
    manifest->PrepareBundleList(BundleCount);
    for (int b = 0; b < BundleCount; ++b) {
        PackageBundle bundle;
        bundle.BundleName = "assets/gameres/group_" + std::to_string(b) + ".bundle";
        // The index plus one as 32 hex digits gives each bundle its own hash: bundle 9 ends in 0a.
        bundle.FileHash = fmt::format("{:032x}", b + 1);
        // Sizes run from 10,000 to 5,009,999.
        bundle.FileSize = 10'000 + random() % 5'000'000;
        // Bundles 0, 10, 20 and so on up to 19,990 carry the tag, 2,000 in all.
        if (b % 10 == 0) bundle.Tags.push_back(Tag);
        // A bundle depends only on bundles with a lower index, so the dependencies cannot form a
        // cycle. Bundle 0 has none before it and gets a count of 0, which also keeps the remainder
        // below from dividing by zero.
        for (int d = 0, n = b == 0 ? 0 : static_cast<int>(random() % 5); d < n; ++d)
            bundle.DependBundleIDs.push_back(static_cast<int32_t>(random() % b));
        manifest->FillBundle(std::move(bundle));
    }
    manifest->Initialize();
    return manifest;
}

// The package, set up once for every benchmark of the program.
struct Fixture {
    Fixture() {
        engine::Log::SetCaptureHook([](const engine::LogEntry&) {});
        QelAssets::Initialize();
        PackageTestFileSystem::Register();
        manifest = Generate();
        // A built-in-like file system that owns the first half and holds none,
        // and a cache-like main one that owns everything and must download it.
        builtin = std::make_shared<PackageTestSetup>();
        builtin->OwnsAll = false;
        for (int b = 0; b < BundleCount / 2; ++b) builtin->Owned.insert(manifest->BundleList[b].BundleName);
        cache = std::make_shared<PackageTestSetup>();
        cache->Remote = true;
        // The key has to be the version requested from UpdatePackageManifestAsync below.
        cache->Manifests["v1"] = manifest;
        CustomPlayModeParameters parameters;
        parameters.FileSystemParameterList.emplace_back(PackageTestFileSystem::Parameters(builtin));
        parameters.FileSystemParameterList.emplace_back(PackageTestFileSystem::Parameters(cache));
        package = QelAssets::CreatePackage("DefaultPackage");
        // Nothing else drives the operations here, so each wait loop calls OperationSystem::Update
        // itself. The manifest update starts only after the initialization is done.
        auto init = package->InitializeAsync(parameters);
        while (!init->IsDone()) OperationSystem::Update();
        auto update = package->UpdatePackageManifestAsync("v1");
        while (!update->IsDone()) OperationSystem::Update();
        // Throwing here keeps the benchmarks from timing a package that has no active manifest.
        if (update->Status() != EOperationStatus::Succeeded) throw std::runtime_error("manifest: " + update->Error());
        // A generator of its own, so a change to the draws in Generate does not change which asset
        // indexes are looked up.
        std::mt19937 random(99);
        for (int i = 0; i < LookupCount; ++i) {
            const auto& asset = manifest->AssetList[random() % AssetCount];
            // Even turns take the path and odd turns the address, so 5,000 locations of each kind
            // are resolved. An asset may come up more than once.
            locations.push_back(i % 2 ? asset.Address : asset.AssetPath);
        }
        // Same order as the parameter list above, main file system last, since the baseline's two
        // walks depend on it. The instances are read only after the package was initialized with
        // both setups.
        fileSystems = {builtin->Instances.at(0), cache->Instances.at(0)};
    }

    std::shared_ptr<const PackageManifest> manifest;
    std::shared_ptr<PackageTestSetup> builtin, cache;
    std::shared_ptr<ResourcePackage> package;
    std::vector<std::string> locations;
    std::vector<std::shared_ptr<IFileSystem>> fileSystems;
};

// Built on the first call. Each benchmark calls this before its timed loop, so the setup is never
// part of a measurement.
Fixture& F() {
    static Fixture fixture;
    return fixture;
}

// One iteration resolves all 10,000 locations, so the reported time is for the whole batch, while
// the items rate counts single lookups.
void BM_LocationLookup(benchmark::State& state) {
    const auto& f = F();
    for (auto _ : state)
        for (const auto& location : f.locations) benchmark::DoNotOptimize(f.manifest->TryMappingToAssetPath(location));
    state.SetItemsProcessed(state.iterations() * LookupCount);
}

// Same locations as BM_LocationLookup, but asked of the package instead of the manifest directly.
void BM_GetAssetInfo(benchmark::State& state) {
    auto& f = F();
    for (auto _ : state)
        for (const auto& location : f.locations) benchmark::DoNotOptimize(f.package->GetAssetInfo(location));
    state.SetItemsProcessed(state.iterations() * LookupCount);
}

void BM_IsNeedDownloadFromRemote(benchmark::State& state) {
    auto& f = F();
    for (auto _ : state)
        for (const auto& location : f.locations)
            benchmark::DoNotOptimize(f.package->IsNeedDownloadFromRemote(location));
    state.SetItemsProcessed(state.iterations() * LookupCount);
}

// Only building the list is timed, together with dropping the previous downloader; no download is
// started.
void BM_DownloadListByAll(benchmark::State& state) {
    auto& f = F();
    int32_t count = 0;
    for (auto _ : state) {
        auto downloader = f.package->CreateResourceDownloader(10, 3);
        count = downloader->TotalDownloadCount();
        benchmark::DoNotOptimize(downloader);
    }
    // Reported under the same name as in the baseline, so the two counts can be compared beside
    // the times.
    state.counters["bundles"] = count;
}

void BM_DownloadListByTags(benchmark::State& state) {
    auto& f = F();
    // Made outside the loop, so building the tag list is not timed.
    const std::vector<std::string> tags{Tag};
    int32_t count = 0;
    for (auto _ : state) {
        auto downloader = f.package->CreateResourceDownloader(tags, 10, 3);
        count = downloader->TotalDownloadCount();
        benchmark::DoNotOptimize(downloader);
    }
    state.counters["bundles"] = count;
}

// The floor: the same two routing walks and the owner's NeedDownload, counting only.
void BM_Baseline_NeedDownloadPass(benchmark::State& state) {
    auto& f = F();
    const auto& systems = f.fileSystems;
    int32_t count = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter reports one pass and not the sum of all iterations.
        count = 0;
        for (const auto& bundle : f.manifest->BundleList) {
            IFileSystem* owner = nullptr;
            // The first walk goes from the main file system backwards and wants one that both owns
            // and holds the bundle. If none does, the second walk goes forwards and takes the
            // first that merely owns it. With nothing held, bundle 3 falls to the built-in-like
            // system and bundle 15,000 to the cache-like one. A found owner ends both walks.
            for (auto it = systems.rbegin(); it != systems.rend() && !owner; ++it)
                if ((*it)->OwnsBundle(bundle) && (*it)->Exists(bundle)) owner = it->get();
            for (auto it = systems.begin(); it != systems.end() && !owner; ++it)
                if ((*it)->OwnsBundle(bundle)) owner = it->get();
            // A bundle that no file system owns is not counted.
            if (owner && owner->NeedDownload(bundle)) ++count;
        }
        benchmark::DoNotOptimize(count);
    }
    state.counters["bundles"] = count;
}

}  // namespace

// Microseconds for the batches of 10,000 lookups, milliseconds for the passes that build or count
// a download list.
BENCHMARK(BM_LocationLookup)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetAssetInfo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IsNeedDownloadFromRemote)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DownloadListByAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadListByTags)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_NeedDownloadPass)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
