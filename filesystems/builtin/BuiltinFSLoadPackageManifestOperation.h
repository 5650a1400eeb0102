#pragma once
// The built-in file system's manifest load: the built-in hash file of the
// version, then the built-in manifest checked against it. The version
// must keep the package-version rule. Main thread only.

#include "core/filesystem/FSLoadPackageManifestOperation.h"

#include <memory>
#include <string>

namespace qel {

class DefaultBuiltinFileSystem;
class LoadBuiltinPackageManifestOperation;
class RequestBuiltinPackageHashOperation;

class BuiltinFSLoadPackageManifestOperation : public FSLoadPackageManifestOperation {
public:
    BuiltinFSLoadPackageManifestOperation(std::shared_ptr<DefaultBuiltinFileSystem> fileSystem,
                                          std::string packageVersion);

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    enum class ESteps { None = 0, RequestBuiltinPackageHash = 1, LoadBuiltinPackageManifest = 2, Done = 3 };
    void Fail(std::string error);  // status and error only

    std::weak_ptr<DefaultBuiltinFileSystem> _fileSystem;
    std::string _packageVersion;
    std::shared_ptr<RequestBuiltinPackageHashOperation> _requestBuiltinPackageHashOp;    // also in Children
    std::shared_ptr<LoadBuiltinPackageManifestOperation> _loadBuiltinPackageManifestOp;  // also in Children
    ESteps _steps = ESteps::None;
};

}  // namespace qel
