#pragma once
// Reads the simulated build's version file. The text is trimmed and must
// keep the package-version rule, as every version that becomes a file
// name does, so a simulated build answers as a server would.
// Refers to the file system weakly; owned by its parent. Main thread only.

#include "core/operations/AsyncOperationBase.h"

#include <memory>
#include <string>

namespace qel {

class DefaultEditorFileSystem;

class LoadEditorPackageVersionOperation : public AsyncOperationBase {
public:
    explicit LoadEditorPackageVersionOperation(std::shared_ptr<DefaultEditorFileSystem> fileSystem);

    std::string PackageVersion;  // written on success

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    enum class ESteps { None = 0, LoadVersion = 1, Done = 2 };
    void Fail(std::string error);  // status and error only

    std::weak_ptr<DefaultEditorFileSystem> _fileSystem;
    ESteps _steps = ESteps::None;
};

}  // namespace qel
