#pragma once
// Reads the built-in hash file of one version (either way, see
// BuiltinFileReader), as stored: nothing is trimmed.
// Refers to the file system weakly; owned by its parent. Main thread only.

#include "core/operations/AsyncOperationBase.h"
#include "filesystems/builtin/BuiltinFileReader.h"

#include <memory>
#include <string>

namespace qel {

class DefaultBuiltinFileSystem;

class RequestBuiltinPackageHashOperation : public AsyncOperationBase {
public:
    RequestBuiltinPackageHashOperation(std::shared_ptr<DefaultBuiltinFileSystem> fileSystem,
                                       std::string packageVersion);

    std::string PackageHash;  // written on success

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    enum class ESteps { None = 0, TryLoadPackageHash = 1, RequestPackageHash = 2, CheckResult = 3, Done = 4 };
    void Fail(std::string error);  // status and error only

    std::weak_ptr<DefaultBuiltinFileSystem> _fileSystem;
    std::string _packageVersion;
    BuiltinFileReader _fileData;  // the read, either way; its request is in Children
    ESteps _steps = ESteps::None;
};

}  // namespace qel
