#pragma once
// The editor-simulation file system's manifest load: the simulated
// build's hash file of the version, then its manifest checked against it.
// The version must keep the package-version rule. Main thread only.

#include "core/filesystem/FSLoadPackageManifestOperation.h"

#include <memory>
#include <string>

namespace qel {

class DefaultEditorFileSystem;
class LoadEditorPackageHashOperation;
class LoadEditorPackageManifestOperation;

class EditorFSLoadPackageManifestOperation : public FSLoadPackageManifestOperation {
public:
    EditorFSLoadPackageManifestOperation(std::shared_ptr<DefaultEditorFileSystem> fileSystem,
                                         std::string packageVersion);

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    enum class ESteps { None = 0, LoadEditorPackageHash = 1, LoadEditorPackageManifest = 2, Done = 3 };
    void Fail(std::string error);  // status and error only

    std::weak_ptr<DefaultEditorFileSystem> _fileSystem;
    std::string _packageVersion;
    std::shared_ptr<LoadEditorPackageHashOperation> _loadEditorPackageHashOp;          // also in Children
    std::shared_ptr<LoadEditorPackageManifestOperation> _loadEditorPackageManifestOp;  // also in Children
    ESteps _steps = ESteps::None;
};

}  // namespace qel
