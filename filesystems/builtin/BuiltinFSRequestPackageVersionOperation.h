#pragma once
// The built-in file system's version request: the built-in version file.
// Main thread only.

#include "core/filesystem/FSRequestPackageVersionOperation.h"

#include <memory>

namespace qel {

class DefaultBuiltinFileSystem;
class RequestBuiltinPackageVersionOperation;

class BuiltinFSRequestPackageVersionOperation : public FSRequestPackageVersionOperation {
public:
    explicit BuiltinFSRequestPackageVersionOperation(std::shared_ptr<DefaultBuiltinFileSystem> fileSystem);

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    enum class ESteps { None = 0, RequestPackageVersion = 1, Done = 2 };

    std::weak_ptr<DefaultBuiltinFileSystem> _fileSystem;
    std::shared_ptr<RequestBuiltinPackageVersionOperation> _requestBuiltinPackageVersionOp;  // also in Children
    ESteps _steps = ESteps::None;
};

}  // namespace qel
