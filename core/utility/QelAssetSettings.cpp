/*
 * Reads the settings from a JSON file, turning a missing file, a parse error or a value of the
 * wrong type into a logged error and a null result.
 */
#include "core/utility/QelAssetSettings.h"

#include "core/utility/FileUtility.h"
#include "engine/runtime/Log.h"

#include <nlohmann/json.hpp>

namespace qel {

std::shared_ptr<QelAssetSettings> QelAssetSettings::FromJsonFile(const std::string& path) {
    try {
        const auto text = FileUtility::ReadAllText(path);
        if (!text) {
            engine::Log::Error("Settings file not found : " + path);
            return nullptr;
        }
        const auto json = nlohmann::json::parse(*text);
        auto settings = std::make_shared<QelAssetSettings>();
        // A missing key leaves the member's default in place. A key holding something other than a
        // string makes get throw, which discards the whole object, not just that value.
        if (json.contains("DefaultQelFolderName"))
            settings->DefaultQelFolderName = json.at("DefaultQelFolderName").get<std::string>();
        if (json.contains("PackageManifestPrefix"))
            settings->PackageManifestPrefix = json.at("PackageManifestPrefix").get<std::string>();
        return settings;
    } catch (const std::exception& e) {
        engine::Log::Error("Settings file is invalid : " + path + " : " + e.what());
        return nullptr;
    }
}

}  // namespace qel
