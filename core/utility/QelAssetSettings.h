#pragma once
// The settings asset the game ships among the engine's built-in resources
// under the name "QelAssetSettings".

#include <string>

#include "engine/Object.h"

namespace qel {

class QelAssetSettings : public engine::Object {
public:
    QelAssetSettings() : engine::Object("QelAssetSettings") {}

    std::string DefaultQelFolderName = "qel";  // folder under the built-in folder and the cache root
    std::string PackageManifestPrefix;          // optional prefix of manifest, hash, version and report names
    static constexpr const char* OutputFolderName = "OutputCache";
};

}  // namespace qel
