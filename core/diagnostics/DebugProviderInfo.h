#pragma once
// Diagnostics snapshot of one provider of a package's resource manager.

#include <cstdint>
#include <string>
#include <vector>

namespace qel {

struct DebugProviderInfo {
    std::string PackageName;  // left empty by the resource manager
    std::string AssetPath;
    std::string SpawnScene;
    std::string BeginTime;
    int64_t LoadingTime = 0;  // milliseconds
    int32_t RefCount = 0;
    std::string Status;
    std::vector<std::string> DependBundles;

    // Ordered by AssetPath (ordinal).
    int CompareTo(const DebugProviderInfo& other) const { return AssetPath.compare(other.AssetPath); }
    bool operator<(const DebugProviderInfo& other) const { return AssetPath < other.AssetPath; }
};

}  // namespace qel
