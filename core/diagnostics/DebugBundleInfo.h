#pragma once
// Diagnostics snapshot of one bundle loader of a package's resource manager.

#include <cstdint>
#include <string>
#include <vector>

namespace qel {

struct DebugBundleInfo {
    std::string BundleName;
    int32_t RefCount = 0;
    std::string Status;
    std::vector<std::string> ReferenceBundles;

    // Ordered by BundleName (ordinal).
    int CompareTo(const DebugBundleInfo& other) const { return BundleName.compare(other.BundleName); }
    bool operator<(const DebugBundleInfo& other) const { return BundleName < other.BundleName; }
};

}  // namespace qel
