#pragma once
// Reads the built-in catalog (either way, see BuiltinFileReader) and
// parses it. A catalog whose file names would leave the built-in folder is
// refused whole.
// Refers to the file system weakly; owned by its parent. Main thread only.

#include "core/operations/AsyncOperationBase.h"
#include "filesystems/builtin/BuiltinFileReader.h"
#include "filesystems/builtin/DefaultBuiltinFileCatalog.h"

#include <memory>
#include <optional>
#include <string>

namespace qel {

class DefaultBuiltinFileSystem;

class LoadBuiltinCatalogFileOperation : public AsyncOperationBase {
public:
    explicit LoadBuiltinCatalogFileOperation(std::shared_ptr<DefaultBuiltinFileSystem> fileSystem);

    std::optional<DefaultBuiltinFileCatalog> Catalog;  // written on success

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    enum class ESteps { None = 0, TryLoadFileData = 1, RequestFileData = 2, LoadCatalog = 3, Done = 4 };
    void Fail(std::string error);  // status and error only

    std::weak_ptr<DefaultBuiltinFileSystem> _fileSystem;
    BuiltinFileReader _fileData;  // the read, either way; its request is in Children
    ESteps _steps = ESteps::None;
};

}  // namespace qel
