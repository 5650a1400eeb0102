#pragma once
// Reads the package's built-in version file (either way, see
// BuiltinFileReader). The version is trimmed and must keep the
// package-version rule, as every version that becomes a file name does.
// Refers to the file system weakly; owned by its parent. Main thread only.

#include "core/operations/AsyncOperationBase.h"
#include "filesystems/builtin/BuiltinFileReader.h"

#include <memory>
#include <string>

namespace qel {

class DefaultBuiltinFileSystem;

class RequestBuiltinPackageVersionOperation : public AsyncOperationBase {
public:
    explicit RequestBuiltinPackageVersionOperation(std::shared_ptr<DefaultBuiltinFileSystem> fileSystem);

    std::string PackageVersion;  // written on success

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    enum class ESteps { None = 0, TryLoadPackageVersion = 1, RequestPackageVersion = 2, CheckResult = 3, Done = 4 };
    void Fail(std::string error);  // status and error only

    std::weak_ptr<DefaultBuiltinFileSystem> _fileSystem;
    BuiltinFileReader _fileData;  // the read, either way; its request is in Children
    ESteps _steps = ESteps::None;
};

}  // namespace qel
