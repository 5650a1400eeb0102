#include "core/diagnostics/DebugPackageData.h"

#include "engine/runtime/Log.h"

namespace qel {

DebugPackageData::DebugPackageData() {
    ProviderInfos.reserve(1000);
    BundleInfos.reserve(1000);
    OperationInfos.reserve(1000);
}

DebugBundleInfo DebugPackageData::GetBundleInfo(const std::string& bundleName) {
    if (!_isParse) {
        _isParse = true;
        // try_emplace keeps the first record of a name that occurs twice.
        for (const auto& info : BundleInfos) BundleInfoMap.try_emplace(info.BundleName, info);
    }
    const auto it = BundleInfoMap.find(bundleName);
    if (it != BundleInfoMap.end()) return it->second;
    // Straight to the engine log, not the game's logger.
    engine::Log::Error("Can not found DebugBundleInfo : " + bundleName);
    return {};
}

}  // namespace qel
