// Feeds arbitrary bytes to the binary manifest reader through the restore
// step, run synchronously as ManifestTools does. A read may fail, but a
// manifest it accepts must answer every query without throwing: all its
// bundle IDs are in range and all its bundle names and hashes are safe.

#include "core/manifest/IManifestRestoreServices.h"
#include "core/manifest/ManifestTools.h"
#include "core/manifest/PackageManifest.h"
#include "engine/runtime/Log.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

// Hands the bytes back unchanged, so the fuzzer's input is the image.
class PassThroughRestore : public qel::IManifestRestoreServices {
public:
    std::optional<std::vector<uint8_t>> RestoreManifest(std::span<const uint8_t> data) override {
        return std::vector<uint8_t>(data.begin(), data.end());
    }
};

void Check(bool condition) {
    if (!condition) std::abort();
}

void Query(const qel::PackageManifest& manifest) {
    for (const auto& asset : manifest.AssetList) {
        Check(manifest.TryGetPackageAsset(asset.AssetPath) == &asset);
        manifest.GetMainPackageBundle(asset);
        manifest.GetAssetAllDependencies(asset);
        if (!asset.AssetPath.empty()) Check(manifest.TryMappingToAssetPath(asset.AssetPath) == asset.AssetPath);
    }
    for (const auto& bundle : manifest.BundleList) {
        Check(manifest.TryGetPackageBundleByFileName(bundle.FileName()) == &bundle);
        Check(manifest.ContainsBundleFile(bundle.FileHash));
        manifest.GetBundleAllDependencies(bundle);
        bundle.GetDebugReferenceBundles();
    }
    manifest.GetAllAssetInfos();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qel::engine::Log::SetCaptureHook([](const qel::engine::LogEntry&) {});  // keep the runs quiet
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto restore = std::make_shared<PassThroughRestore>();
    std::string error;
    const auto manifest =
        qel::ManifestTools::DeserializeFromBinary(std::vector<uint8_t>(data, data + size), restore, &error);
    Check(manifest != nullptr || !error.empty());
    if (manifest) Query(*manifest);
    return 0;
}
