#pragma once
// A copy of a manifest's header with its asset and bundle counts, handed to
// callers that want to show or compare package versions. Plain value.

#include "core/manifest/EBuildBundleType.h"
#include "core/manifest/EOutputNameStyle.h"

#include <cstdint>
#include <string>

namespace qel {

class PackageDetails {
public:
    std::string FileVersion;
    bool EnableAddressable = false;
    bool SupportExtensionless = false;
    bool LocationToLower = false;
    bool IncludeAssetGUID = false;
    bool ReplaceAssetPathWithAddress = false;
    EOutputNameStyle OutputNameStyle = EOutputNameStyle::HashName;
    EBuildBundleType BuildBundleType = EBuildBundleType::Unknown;
    std::string BuildPipeline;
    std::string PackageName;
    std::string PackageVersion;
    std::string PackageNote;
    int32_t AssetTotalCount = 0;
    int32_t BundleTotalCount = 0;
};

}  // namespace qel
