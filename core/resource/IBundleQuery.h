#pragma once
// What the resource manager asks of its package's play mode: which bundle
// and file system serve a request, and the name of a bundle by its ID in
// the active manifest. The queries throw for a bundle that no file system
// owns ("Can not found belong file system : " + name) and for an absent
// or invalid request ("Should never get here !"). Main thread.

#include "core/resource/BundleInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qel {

class AssetInfo;

class IBundleQuery {
public:
    virtual ~IBundleQuery() = default;

    virtual BundleInfo GetMainBundleInfo(const AssetInfo& assetInfo) = 0;
    // In dependency order.
    virtual std::vector<BundleInfo> GetDependBundleInfos(const AssetInfo& assetInfo) = 0;
    virtual std::string GetMainBundleName(int32_t bundleID) = 0;
};

}  // namespace qel
