#pragma once
// Reads the simulated build's hash file of one version, as stored
// (nothing trimmed; an empty hash then fails the manifest check).
// Refers to the file system weakly; owned by its parent. Main thread only.

#include "core/operations/AsyncOperationBase.h"

#include <memory>
#include <string>

namespace qel {

class DefaultEditorFileSystem;

class LoadEditorPackageHashOperation : public AsyncOperationBase {
public:
    LoadEditorPackageHashOperation(std::shared_ptr<DefaultEditorFileSystem> fileSystem, std::string packageVersion);

    std::string PackageHash;  // written on success

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    enum class ESteps { None = 0, LoadHash = 1, Done = 2 };
    void Fail(std::string error);  // status and error only

    std::weak_ptr<DefaultEditorFileSystem> _fileSystem;
    std::string _packageVersion;
    ESteps _steps = ESteps::None;
};

}  // namespace qel
