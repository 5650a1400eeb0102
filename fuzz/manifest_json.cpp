// Feeds arbitrary text to the JSON manifest reader. A read may fail with an
// error text, but an accepted manifest must answer every query without
// throwing and must survive being written and read again.

#include "core/manifest/ManifestTools.h"
#include "core/manifest/PackageManifest.h"
#include "engine/runtime/Log.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void Query(const qel::PackageManifest& manifest) {
    for (const auto& asset : manifest.AssetList) {
        Check(manifest.TryGetPackageAsset(asset.AssetPath) == &asset);
        manifest.GetMainPackageBundle(asset);
        manifest.GetAssetAllDependencies(asset);
    }
    for (const auto& bundle : manifest.BundleList) {
        Check(manifest.TryGetPackageBundleByFileName(bundle.FileName()) == &bundle);
        manifest.GetBundleAllDependencies(bundle);
        bundle.GetDebugReferenceBundles();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qel::engine::Log::SetCaptureHook([](const qel::engine::LogEntry&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto manifest = qel::ManifestTools::DeserializeFromJson(text, &error);
    Check(manifest != nullptr || !error.empty());
    if (!manifest) return 0;
    Query(*manifest);
    const auto again =
        qel::ManifestTools::DeserializeFromJson(qel::ManifestTools::SerializeToJsonText(*manifest), &error);
    Check(again != nullptr && again->AssetList.size() == manifest->AssetList.size() &&
          again->BundleList.size() == manifest->BundleList.size());
    return 0;
}
