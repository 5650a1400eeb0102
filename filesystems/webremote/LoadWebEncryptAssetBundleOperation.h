#pragma once
// Loads an encrypted bundle in a web build: fetches its bytes (bounded by
// the bundle's size, no total deadline, the engine's stall limit holds)
// and hands them to the game's web decryption service, retrying failed
// requests as its base says; a service that loads nothing ends the load
// at once. Owned by its file system's bundle-load operation; holds the
// service it was given. Main thread only.

#include "filesystems/webremote/LoadWebAssetBundleOperation.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qel {

class IWebDecryptionServices;
class NativeWebDataRequestOperation;

class LoadWebEncryptAssetBundleOperation : public LoadWebAssetBundleOperation {
public:
    enum class ESteps { None = 0, CreateRequest = 1, CheckRequest = 2, TryAgain = 3, Done = 4 };

    LoadWebEncryptAssetBundleOperation(const PackageBundle& bundle, DownloadFileOptions options,
                                       std::shared_ptr<IWebDecryptionServices> decryptionServices);

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    std::shared_ptr<engine::AssetBundle> LoadEncryptedAssetBundle(std::vector<uint8_t> fileData);

    std::shared_ptr<IWebDecryptionServices> _decryptionServices;
    std::shared_ptr<NativeWebDataRequestOperation> _nativeWebDataRequestOp;  // the current attempt; a child
    ESteps _steps = ESteps::None;
};

}  // namespace qel
