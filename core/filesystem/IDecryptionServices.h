#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace qel {

namespace engine {
class AssetBundle;
class AssetBundleCreateRequest;
}  // namespace engine

// The encrypted bundle file a decryption service is asked to open.
struct DecryptFileInfo {
    std::string BundleName;
    std::string FileLoadPath;  // the built-in or cached copy
    uint32_t FileLoadCRC = 0;  // the bundle's NativeCRC, for the engine's load-time check
};

// What a decryption service opened. A result without a bundle (and, for an
// asynchronous load, without a request that yields one) fails the load.
struct DecryptResult {
    std::shared_ptr<engine::AssetBundle> AssetBundleResult;           // synchronous and fallback loads
    std::shared_ptr<engine::AssetBundleCreateRequest> CreateRequest;  // asynchronous loads
    std::shared_ptr<std::istream> ManagedStream;  // feeds the engine; kept open until the bundle unloads
};

// Opens and reads encrypted bundles; supplied by the game and handed to
// file systems as a parameter. Errors it raises are not caught. Held by the
// file system that received it; called on the main thread.
class IDecryptionServices {
public:
    virtual ~IDecryptionServices() = default;
    // Used while a bundle load is waited for; the caller takes the bundle and the stream.
    virtual DecryptResult LoadAssetBundle(const DecryptFileInfo& fileInfo) = 0;
    // The caller waits on CreateRequest, takes its bundle and keeps the stream.
    virtual DecryptResult LoadAssetBundleAsync(const DecryptFileInfo& fileInfo) = 0;
    // Second attempt when the engine could not open a cached file that verifies as intact.
    virtual DecryptResult LoadAssetBundleFallback(const DecryptFileInfo& fileInfo) = 0;
    // Decrypted content of the file, for raw reads.
    virtual std::vector<uint8_t> ReadFileData(const DecryptFileInfo& fileInfo) = 0;
    virtual std::string ReadFileText(const DecryptFileInfo& fileInfo) = 0;
};

}  // namespace qel
