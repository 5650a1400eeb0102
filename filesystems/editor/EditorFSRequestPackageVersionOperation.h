#pragma once
// The editor-simulation file system's version request: the simulated
// build's version file. Main thread only.

#include "core/filesystem/FSRequestPackageVersionOperation.h"

#include <memory>

namespace qel {

class DefaultEditorFileSystem;
class LoadEditorPackageVersionOperation;

class EditorFSRequestPackageVersionOperation : public FSRequestPackageVersionOperation {
public:
    explicit EditorFSRequestPackageVersionOperation(std::shared_ptr<DefaultEditorFileSystem> fileSystem);

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    enum class ESteps { None = 0, LoadPackageVersion = 1, Done = 2 };

    std::weak_ptr<DefaultEditorFileSystem> _fileSystem;
    std::shared_ptr<LoadEditorPackageVersionOperation> _loadPackageVersionOp;  // also in Children
    ESteps _steps = ESteps::None;
};

}  // namespace qel
