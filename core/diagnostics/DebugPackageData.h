#pragma once
// Diagnostics snapshot of one package: its live providers, bundle loaders
// and scheduled operations. Filled by ResourcePackage::GetDebugPackageData.

#include "core/diagnostics/DebugBundleInfo.h"
#include "core/diagnostics/DebugOperationInfo.h"
#include "core/diagnostics/DebugProviderInfo.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace qel {

class DebugPackageData {
public:
    DebugPackageData();  // the three lists with capacity 1000 each

    std::string PackageName;
    std::vector<DebugProviderInfo> ProviderInfos;
    std::vector<DebugBundleInfo> BundleInfos;
    std::vector<DebugOperationInfo> OperationInfos;

    // The record of a bundle. The lookup is built from BundleInfos on the
    // first call (the first record of a name wins); records added later are
    // not seen. A missing name logs "Can not found DebugBundleInfo : <name>"
    // to the engine's error log and returns an empty record.
    DebugBundleInfo GetBundleInfo(const std::string& bundleName);
    // For a record refilled in place: the next GetBundleInfo builds the lookup anew.
    void ClearBundleLookup();

private:
    std::unordered_map<std::string, DebugBundleInfo> BundleInfoMap;  // written by GetBundleInfo
    bool _isParse = false;                                           // written by GetBundleInfo
};

}  // namespace qel
