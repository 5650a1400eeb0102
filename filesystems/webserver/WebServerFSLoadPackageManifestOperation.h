#pragma once
// The web-server file system's manifest load: the version's hash file,
// then its binary manifest checked against that hash. A version that
// breaks the package-version rule is refused before any request, as it
// would name a file. Refers to the file system weakly; owned by the
// caller. Main thread only.

#include "core/filesystem/FSLoadPackageManifestOperation.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class DefaultWebServerFileSystem;
class LoadWebServerPackageManifestOperation;
class RequestWebServerPackageHashOperation;

class WebServerFSLoadPackageManifestOperation : public FSLoadPackageManifestOperation {
public:
    enum class ESteps { None = 0, RequestWebPackageHash = 1, LoadWebPackageManifest = 2, Done = 3 };

    WebServerFSLoadPackageManifestOperation(const std::shared_ptr<DefaultWebServerFileSystem>& fileSystem,
                                            std::string packageVersion, int32_t timeout);

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    void Fail(std::string error);  // status and error only

    std::weak_ptr<DefaultWebServerFileSystem> _fileSystem;
    std::string _packageVersion;
    int32_t _timeout;
    std::shared_ptr<RequestWebServerPackageHashOperation> _requestWebPackageHashOp;    // also in Children
    std::shared_ptr<LoadWebServerPackageManifestOperation> _loadWebPackageManifestOp;  // also in Children
    ESteps _steps = ESteps::None;
};

}  // namespace qel
