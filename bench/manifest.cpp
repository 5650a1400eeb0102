// Reading a large manifest (100,000 assets in 20,000 bundles) in its binary
// and JSON forms, beside reading the same bytes with a CRC-32 pass, and
// location lookups beside a plain std::unordered_map holding the same keys.
// The memory the loaded manifest adds is reported as counters of
// BM_ManifestRead_Binary (resident and heap bytes per asset).

#include "core/manifest/ManifestTools.h"
#include "core/manifest/PackageManifest.h"
#include "core/utility/FileUtility.h"
#include "core/utility/HashUtility.h"
#include "engine/runtime/Log.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Keep this an exact multiple of BundleCount. Generate divides asset indices by 100,000 / 20,000 =
// 5; with 30,000 bundles the divisor would be 3, and asset 99,999 would get bundle 33,333, past
// the end of the list.
constexpr int AssetCount = 100'000;
constexpr int BundleCount = 20'000;
constexpr int LookupCount = 1'000'000;

// Filled once by Setup before any benchmark runs and only read by the benchmarks, so they all work
// on the same files, keys and manifest.
struct Fixture {
    std::string folder;
    std::string binaryPath;
    std::string jsonPath;
    std::vector<std::string> locations;  // LookupCount keys: paths, extensionless forms and addresses
    std::shared_ptr<const qel::PackageManifest> manifest;
    double residentBytesPerAsset = 0;
    double heapBytesPerAsset = 0;
};

Fixture& F() {
    static Fixture fixture;
    return fixture;
}

// A package laid out like a game's: categories and groups of assets, a few
// assets per bundle, tags, and dependencies on earlier bundles.
std::shared_ptr<qel::PackageManifest> Generate() {
    static const char* categories[] = {"UI",     "Characters", "Effects",   "Audio",
                                       "Scenes", "Textures",   "Materials", "Configs"};
    // Indexed with the same number as categories, so each category has a single extension.
    static const char* extensions[] = {".prefab", ".png", ".mat", ".asset", ".ogg", ".unity", ".anim", ".json"};
    static const char* tags[] = {"base", "hd", "sd", "dlc1", "preload"};
    // All the random fields come from this one seeded sequence, so the package is identical on
    // each run. An added or removed draw changes every value drawn after it.
    std::mt19937 random(1234);
    auto manifest = std::make_shared<qel::PackageManifest>();
    manifest->FileVersion = "2025.9.30";
    manifest->EnableAddressable = true;
    manifest->SupportExtensionless = true;
    manifest->IncludeAssetGUID = true;
    manifest->OutputNameStyle = qel::EOutputNameStyle::HashName;
    manifest->BuildBundleType = qel::EBuildBundleType::AssetBundle;
    manifest->BuildPipeline = "ScriptableBuildPipeline";
    manifest->PackageName = "DefaultPackage";
    manifest->PackageVersion = "2025-12-31-1200";

    manifest->BundleList.reserve(BundleCount);
    for (int b = 0; b < BundleCount; ++b) {
        qel::PackageBundle bundle;
        const char* category = categories[b % 8];
        // The remainder picks the category and the quotient the group, which makes names unique:
        // bundle 10 becomes "assets/gameres/effects/group_1.bundle" once lowercased.
        bundle.BundleName = "assets/gameres/" + std::string(category) + "/group_" + std::to_string(b / 8) + ".bundle";
        // The cast to unsigned char matters because tolower is undefined for negative char values.
        for (auto& c : bundle.BundleName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Hashes the name, as there is no bundle file to hash; distinct names give distinct,
        // repeatable values.
        bundle.FileHash = qel::HashUtility::StringMD5(bundle.BundleName);
        bundle.NativeCRC = random();
        bundle.FileCRC = random();
        // Sizes range from 10,000 to 5,009,999 bytes.
        bundle.FileSize = 10'000 + random() % 5'000'000;
        bundle.Encrypted = random() % 10 == 0;
        // The count is drawn once, in the initializer, and is 0 to 2. The same tag can be drawn
        // twice.
        for (int t = 0, n = static_cast<int>(random() % 3); t < n; ++t) bundle.Tags.push_back(tags[random() % 5]);
        // Up to four dependencies, each with an index below b, so the graph has no cycles. Bundle
        // 0 has nothing before it, and the special case also avoids a remainder by zero.
        for (int d = 0, n = b == 0 ? 0 : static_cast<int>(random() % 5); d < n; ++d)
            bundle.DependBundleIDs.push_back(static_cast<int32_t>(random() % b));
        manifest->BundleList.push_back(std::move(bundle));
    }

    manifest->AssetList.reserve(AssetCount);
    for (int a = 0; a < AssetCount; ++a) {
        qel::PackageAsset asset;
        // Consecutive runs of five assets share a bundle. Asset 57 goes to bundle 11, which is
        // category 3 and group 1, giving "Assets/GameRes/Audio/Group1/Audio_item_57.asset".
        const int bundle = a / (AssetCount / BundleCount);
        const char* category = categories[bundle % 8];
        const std::string name = std::string(category) + "_item_" + std::to_string(a);
        asset.AssetPath = "Assets/GameRes/" + std::string(category) + "/Group" + std::to_string(bundle / 8) + "/" +
                          name + extensions[bundle % 8];
        // The name contains the asset index, so addresses are unique across the package.
        asset.Address = name;
        asset.AssetGUID = qel::HashUtility::StringMD5(asset.AssetPath);
        for (int t = 0, n = static_cast<int>(random() % 3); t < n; ++t) asset.AssetTags.push_back(tags[random() % 5]);
        asset.BundleID = bundle;
        // Up to five bundles from the whole range; unlike bundle dependencies, these may include
        // later bundles, the asset's own bundle or repeats.
        for (int d = 0, n = static_cast<int>(random() % 6); d < n; ++d)
            asset.DependBundleIDs.push_back(static_cast<int32_t>(random() % BundleCount));
        manifest->AssetList.push_back(std::move(asset));
    }
    return manifest;
}

// The second number in statm is the resident set in pages, hence the multiplication by the page
// size. If the file can't be opened or parsed, the result is 0.
int64_t ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<int64_t>(resident) * ::sysconf(_SC_PAGESIZE);
}

int64_t HeapBytes() {
    const struct mallinfo2 info = ::mallinfo2();
    // uordblks counts bytes in use inside the heap; hblkhd adds blocks that malloc mapped
    // separately, as it does for large allocations.
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

void Setup() {
    auto& f = F();
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/qel-bench-manifest-XXXXXX";
    if (!::mkdtemp(folder)) std::abort();
    f.folder = folder;
    f.binaryPath = f.folder + "/DefaultPackage.bytes";
    f.jsonPath = f.folder + "/DefaultPackage.json";
    {
        // The generated manifest lives only in this block. It is freed before the memory readings
        // start, and the benchmarks use the copy read back from disk.
        const auto source = Generate();
        qel::ManifestTools::SerializeToBinary(f.binaryPath, *source, nullptr);
        qel::ManifestTools::SerializeToJson(f.jsonPath, *source);
    }

    // What the read manifest adds, measured once before the benchmarks churn the heap.
    auto bytes = *qel::FileUtility::ReadAllBytes(f.binaryPath);
    // Returns pages freed by Generate and the writers to the system. Otherwise the load could
    // reuse them and resident memory would seem to grow less.
    malloc_trim(0);
    const int64_t residentBefore = ResidentBytes();
    const int64_t heapBefore = HeapBytes();
    f.manifest = qel::ManifestTools::DeserializeFromBinary(std::move(bytes), nullptr);
    if (!f.manifest) std::abort();
    malloc_trim(0);  // the reader's file copy is gone; keep only what the manifest holds
    f.residentBytesPerAsset = static_cast<double>(ResidentBytes() - residentBefore) / AssetCount;
    f.heapBytesPerAsset = static_cast<double>(HeapBytes() - heapBefore) / AssetCount;

    std::mt19937 random(99);
    f.locations.reserve(LookupCount);
    for (int i = 0; i < LookupCount; ++i) {
        // Drawn with replacement, so an asset can appear several times in the million keys.
        const auto& asset = f.manifest->AssetList[random() % AssetCount];
        switch (random() % 3) {
            case 0: f.locations.push_back(asset.AssetPath); break;
            // Cuts at the last dot: ".../Audio_item_57.asset" becomes ".../Audio_item_57".
            case 1: f.locations.push_back(asset.AssetPath.substr(0, asset.AssetPath.rfind('.'))); break;
            default: f.locations.push_back(asset.Address); break;
        }
    }
}

void BM_ManifestRead_Binary(benchmark::State& state) {
    const auto& f = F();
    for (auto _ : state) {
        // Loading the file is inside the timed part, as it is in the JSON and baseline benchmarks.
        auto bytes = qel::FileUtility::ReadAllBytes(f.binaryPath);
        auto manifest = qel::ManifestTools::DeserializeFromBinary(std::move(*bytes), nullptr);
        if (!manifest) state.SkipWithError("binary read failed");
        benchmark::DoNotOptimize(manifest);
        // Freeing is not reading; both forms leave it out.
        state.PauseTiming();
        manifest.reset();
        state.ResumeTiming();
    }
    // Counts assets as items, so the reported rate is assets per second.
    state.SetItemsProcessed(state.iterations() * AssetCount);
    // Both memory figures were taken in Setup; nothing in this loop affects them.
    state.counters["ResidentBytesPerAsset"] = f.residentBytesPerAsset;
    state.counters["HeapBytesPerAsset"] = f.heapBytesPerAsset;
    state.counters["FileBytes"] = static_cast<double>(std::filesystem::file_size(f.binaryPath));
}

void BM_ManifestRead_Json(benchmark::State& state) {
    const auto& f = F();
    for (auto _ : state) {
        auto text = qel::FileUtility::ReadAllText(f.jsonPath);
        auto manifest = qel::ManifestTools::DeserializeFromJson(*text);
        if (!manifest) state.SkipWithError("json read failed");
        benchmark::DoNotOptimize(manifest);
        state.PauseTiming();
        manifest.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * AssetCount);
    state.counters["FileBytes"] = static_cast<double>(std::filesystem::file_size(f.jsonPath));
}

void BM_Baseline_ReadAndCrc(benchmark::State& state) {
    const auto& f = F();
    // Kept outside the loop because the file contents are gone when each iteration ends.
    int64_t size = 0;
    for (auto _ : state) {
        auto bytes = qel::FileUtility::ReadAllBytes(f.binaryPath);
        benchmark::DoNotOptimize(qel::HashUtility::BytesCRC32Value(*bytes));
        size = static_cast<int64_t>(bytes->size());
    }
    state.SetBytesProcessed(state.iterations() * size);
}

void BM_LocationLookup(benchmark::State& state) {
    const auto& f = F();
    for (auto _ : state) {
        // One iteration resolves the whole list of 1,000,000 keys, so a time of 50 ms means 50 ns
        // per lookup.
        for (const auto& location : f.locations) benchmark::DoNotOptimize(f.manifest->TryMappingToAssetPath(location));
    }
    state.SetItemsProcessed(state.iterations() * LookupCount);
}

void BM_Baseline_MapLookup(benchmark::State& state) {
    const auto& f = F();
    // The same location keys the manifest holds, each to its asset.
    std::unordered_map<std::string, const qel::PackageAsset*> map;
    // Three keys per asset, 300,000 in all, reserved up front so that filling the map doesn't
    // rehash. Building it is outside the timed loop.
    map.reserve(static_cast<size_t>(AssetCount) * 3);
    for (const auto& asset : f.manifest->AssetList) {
        // The map stores pointers into AssetList, which stay valid because the fixture holds the
        // manifest until main releases it.
        map.emplace(asset.AssetPath, &asset);
        map.emplace(asset.AssetPath.substr(0, asset.AssetPath.rfind('.')), &asset);
        map.emplace(asset.Address, &asset);
    }
    for (auto _ : state) {
        for (const auto& location : f.locations) {
            const auto it = map.find(location);
            // Yields the path's address without copying the string, or null on a miss.
            benchmark::DoNotOptimize(it == map.end() ? nullptr : &it->second->AssetPath);
        }
    }
    state.SetItemsProcessed(state.iterations() * LookupCount);
}

}  // namespace

BENCHMARK(BM_ManifestRead_Binary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManifestRead_Json)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_ReadAndCrc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocationLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_MapLookup)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Installed first, so the empty hook is in place before Setup calls into the manifest code.
    qel::engine::Log::SetCaptureHook([](const qel::engine::LogEntry&) {});
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows; anything left over ends the run here, before Setup
    // has created a temporary folder.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Has to come before the benchmarks run, since they use the fixture without checking that it
    // is filled.
    Setup();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Without this the static fixture would hold the manifest until static destruction, after main
    // has returned.
    F().manifest.reset();
    std::filesystem::remove_all(F().folder);
    return 0;
}
