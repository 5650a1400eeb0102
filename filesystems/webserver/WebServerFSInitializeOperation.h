#pragma once
// The web-server file system's start-up: its catalog, always with 60
// seconds. Refers to the file system weakly; owned by the caller. Main
// thread only.

#include "core/filesystem/FSInitializeFileSystemOperation.h"

#include <memory>

namespace qel {

class DefaultWebServerFileSystem;
class LoadWebServerCatalogFileOperation;

class WebServerFSInitializeOperation : public FSInitializeFileSystemOperation {
public:
    static constexpr int32_t CatalogTimeout = 60;
    enum class ESteps { None = 0, LoadCatalogFile = 1, Done = 2 };

    explicit WebServerFSInitializeOperation(const std::shared_ptr<DefaultWebServerFileSystem>& fileSystem);

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    std::weak_ptr<DefaultWebServerFileSystem> _fileSystem;
    std::shared_ptr<LoadWebServerCatalogFileOperation> _loadCatalogFileOp;  // also in Children
    ESteps _steps = ESteps::None;
};

}  // namespace qel
