#pragma once
// The settings asset the game ships among the engine's built-in resources
// under the name "QelAssetSettings".

#include "engine/runtime/Object.h"

#include <memory>
#include <string>

namespace qel {

class QelAssetSettings : public engine::Object {
public:
    QelAssetSettings() : engine::Object("QelAssetSettings") {}

    std::string DefaultQelFolderName = "qel";  // folder under the built-in folder and the cache root
    std::string PackageManifestPrefix;         // optional prefix of manifest, hash, version and report names
    static constexpr const char* OutputFolderName = "OutputCache";

    // For hosts that ship the settings as a JSON file ({"DefaultQelFolderName": ...,
    // "PackageManifestPrefix": ...}; missing keys keep their defaults) and register
    // the result with engine::Resources. Null, with an error in the engine log, when
    // the file is missing or malformed.
    static std::shared_ptr<QelAssetSettings> FromJsonFile(const std::string& path);
};

}  // namespace qel
