#pragma once
// Reads the settings asset on demand and derives folder roots and the file
// names of manifests, hash files, version files and build reports.

#include "core/utility/QelAssetSettings.h"

#include <memory>
#include <string>

namespace qel {

class QelAssetSettingsData {
public:
    // --- File names ---
    static std::string GetDefaultQelFolderName();
    static std::string GetBuildReportFileName(const std::string& packageName, const std::string& packageVersion);
    static std::string GetManifestBinaryFileName(const std::string& packageName, const std::string& packageVersion);
    static std::string GetManifestJsonFileName(const std::string& packageName, const std::string& packageVersion);
    static std::string GetPackageHashFileName(const std::string& packageName, const std::string& packageVersion);
    static std::string GetPackageVersionFileName(const std::string& packageName);

    // --- Within the asset system ---
    static const std::shared_ptr<QelAssetSettings>& Instance();
    static std::string GetDefaultCacheRoot();
    static std::string GetDefaultBuiltinRoot();
    static std::string GetMobileCacheRoot();
    static std::string GetEditorCacheRoot();
    static std::string GetStandaloneWinCacheRoot();
    static std::string GetStandaloneLinuxCacheRoot();
    static std::string GetStandaloneMacCacheRoot();

    static void Reset();  // tests: forget the cached asset
};

}  // namespace qel
