#pragma once
// The web-remote file system's manifest load: the version's hash file,
// then its binary manifest checked against that hash. Refers to the file
// system weakly; owned by the caller. Main thread only.

#include "core/filesystem/FSLoadPackageManifestOperation.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class DefaultWebRemoteFileSystem;
class LoadWebPackageManifestOperation;
class RequestWebPackageHashOperation;

class WebRemoteFSLoadPackageManifestOperation : public FSLoadPackageManifestOperation {
public:
    enum class ESteps { None = 0, RequestWebPackageHash = 1, LoadWebPackageManifest = 2, Done = 3 };

    WebRemoteFSLoadPackageManifestOperation(const std::shared_ptr<DefaultWebRemoteFileSystem>& fileSystem,
                                            std::string packageVersion, int32_t timeout);

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    void Fail(std::string error);  // status and error only

    std::weak_ptr<DefaultWebRemoteFileSystem> _fileSystem;
    std::string _packageVersion;
    int32_t _timeout;
    std::shared_ptr<RequestWebPackageHashOperation> _requestWebPackageHashOp;    // also in Children
    std::shared_ptr<LoadWebPackageManifestOperation> _loadWebPackageManifestOp;  // also in Children
    ESteps _steps = ESteps::None;
};

}  // namespace qel
