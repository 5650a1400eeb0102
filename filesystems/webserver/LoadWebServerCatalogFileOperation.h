#pragma once
// Requests the web package's catalog (bounded by the catalog format's
// largest file), reads it and records its entries in the file system, in
// file order. A catalog of another package, or one naming a file outside
// the package folder, records nothing. Refers to the file system weakly;
// owned by its parent. Main thread only.

#include "core/operations/AsyncOperationBase.h"

#include <cstdint>
#include <memory>

namespace qel {

class DefaultWebServerFileSystem;
class NativeWebDataRequestOperation;

class LoadWebServerCatalogFileOperation : public AsyncOperationBase {
public:
    enum class ESteps { None = 0, RequestData = 1, LoadCatalog = 2, Done = 3 };

    LoadWebServerCatalogFileOperation(const std::shared_ptr<DefaultWebServerFileSystem>& fileSystem, int32_t timeout);

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    void Fail(std::string error);  // status and error only

    std::weak_ptr<DefaultWebServerFileSystem> _fileSystem;
    int32_t _timeout;                                                  // seconds
    std::shared_ptr<NativeWebDataRequestOperation> _webDataRequestOp;  // also in Children
    ESteps _steps = ESteps::None;
};

}  // namespace qel
