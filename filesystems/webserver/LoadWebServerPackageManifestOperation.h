#pragma once
// One request for the binary manifest of a web package version (bounded
// by the manifest format's largest file), checked against the hash file's
// text, then read step-wise under the frame budget; a manifest whose own
// version breaks the version rule is refused. Refers to the file system
// weakly; owned by its parent. Main thread only.

#include "core/operations/AsyncOperationBase.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class DefaultWebServerFileSystem;
class DeserializeManifestOperation;
class NativeWebDataRequestOperation;
class PackageManifest;

class LoadWebServerPackageManifestOperation : public AsyncOperationBase {
public:
    enum class ESteps { None = 0, RequestFileData = 1, VerifyFileData = 2, LoadManifest = 3, Done = 4 };

    LoadWebServerPackageManifestOperation(const std::shared_ptr<DefaultWebServerFileSystem>& fileSystem,
                                          std::string packageVersion, std::string packageHash, int32_t timeout);

    std::shared_ptr<const PackageManifest> Manifest;  // written on success

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    std::string InternalGetDesc() const override;

private:
    void Fail(std::string error);  // status and error only

    std::weak_ptr<DefaultWebServerFileSystem> _fileSystem;
    std::string _packageVersion;
    std::string _packageHash;
    int32_t _timeout;                                                  // seconds
    std::shared_ptr<NativeWebDataRequestOperation> _webDataRequestOp;  // also in Children
    std::shared_ptr<DeserializeManifestOperation> _deserializer;       // also in Children
    ESteps _steps = ESteps::None;
};

}  // namespace qel
