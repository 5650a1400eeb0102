/*
 * Runs the catalog load as a chain of plain if blocks rather than a switch, so a single update can
 * go from the direct read through parsing to the final status. TryLoad either has the bytes at
 * once or leaves the work to Request, which is polled on later updates while it reports Running.
 * Both ways meet at LoadCatalog, and Catalog is filled there only after the parse and the name
 * check have passed.
 */
#include "filesystems/builtin/LoadBuiltinCatalogFileOperation.h"

#include "core/utility/PathUtility.h"
#include "filesystems/builtin/CatalogDefine.h"
#include "filesystems/builtin/CatalogTools.h"
#include "filesystems/builtin/DefaultBuiltinFileSystem.h"

#include <exception>

namespace qel {

LoadBuiltinCatalogFileOperation::LoadBuiltinCatalogFileOperation(std::shared_ptr<DefaultBuiltinFileSystem> fileSystem)
    : _fileSystem(fileSystem), _fileData(BuiltinFileReader::EKind::Data, CatalogDefine::FileMaxSize) {}

// Moving to Done makes later updates fall through every block. Catalog is left unset, so it holds
// a value only after success.
void LoadBuiltinCatalogFileOperation::Fail(std::string error) {
    _steps = ESteps::Done;
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

void LoadBuiltinCatalogFileOperation::InternalStart() { _steps = ESteps::TryLoadFileData; }

void LoadBuiltinCatalogFileOperation::InternalUpdate() {
    using R = BuiltinFileReader::EResult;
    std::string error;
    if (_steps == ESteps::TryLoadFileData) {
        const auto fileSystem = _fileSystem.lock();
        if (!fileSystem) return Fail("The builtin file system is destroyed !");
        const R read = _fileData.TryLoad(fileSystem->GetCatalogBinaryFileLoadPath(), error);
        if (read == R::Failed) return Fail(error);
        // A result that is neither Failed nor Read means the direct read does not apply here, and
        // the request step starts within this same update.
        _steps = read == R::Read ? ESteps::LoadCatalog : ESteps::RequestFileData;
    }
    if (_steps == ESteps::RequestFileData) {
        const R read = _fileData.Request(*this, error);
        if (read == R::Running) return;
        if (read == R::Failed) return Fail(error);
        _steps = ESteps::LoadCatalog;
    }
    if (_steps == ESteps::LoadCatalog) {
        DefaultBuiltinFileCatalog catalog;
        // The parser reports bad data by throwing; the catch turns that into a failed status so
        // the exception does not escape the update.
        try {
            catalog = CatalogTools::DeserializeFromBinary(_fileData.Bytes());
        } catch (const std::exception& e) {
            return Fail(std::string("Failed to load catalog file : ") + e.what());
        }
        // The names come from outside: one that would lead out of the folder means the file is not ours.
        for (const auto& entry : catalog.Wrappers) {
            if (!PathUtility::IsSafeRelativeName(entry.FileName))
                return Fail("Failed to load catalog file : the file name would leave the builtin folder : " +
                            entry.FileName);
        }
        Catalog = std::move(catalog);
        _steps = ESteps::Done;
        SetStatus(EOperationStatus::Succeeded);
    }
}

}  // namespace qel
