#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qel {

namespace engine {
class AssetBundle;
}

// The downloaded, still encrypted bytes of one bundle file.
struct WebDecryptFileInfo {
    std::string BundleName;
    uint32_t FileLoadCRC = 0;  // the bundle's NativeCRC
    std::vector<uint8_t> FileData;
};

struct WebDecryptResult {
    std::shared_ptr<engine::AssetBundle> AssetBundleResult;  // null fails the load
};

// Loads encrypted bundles from downloaded bytes in web builds; supplied by
// the game. Held by the web file system that received it; main thread.
class IWebDecryptionServices {
public:
    virtual ~IWebDecryptionServices() = default;
    virtual WebDecryptResult LoadAssetBundle(const WebDecryptFileInfo& fileInfo) = 0;
};

}  // namespace qel
