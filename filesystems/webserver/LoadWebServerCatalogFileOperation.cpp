/*
 * Downloads the package catalog, parses it and hands its entries to the file system, which
 * afterwards knows the bundles it owns. InternalStart arms the request step; InternalUpdate drives
 * the request child and, in the update where it succeeds, goes straight on to parsing. The entries
 * are checked as a whole before the first one is recorded, so a refused catalog leaves the file
 * system as it was.
 */
#include "filesystems/webserver/LoadWebServerCatalogFileOperation.h"

#include "core/utility/PathUtility.h"
#include "core/web/NativeWebDataRequestOperation.h"
#include "filesystems/builtin/CatalogDefine.h"
#include "filesystems/builtin/CatalogTools.h"
#include "filesystems/webserver/DefaultWebServerFileSystem.h"

#include <exception>
#include <utility>

namespace qel {

LoadWebServerCatalogFileOperation::LoadWebServerCatalogFileOperation(
    const std::shared_ptr<DefaultWebServerFileSystem>& fileSystem, int32_t timeout)
    : _fileSystem(fileSystem), _timeout(timeout) {}

void LoadWebServerCatalogFileOperation::Fail(std::string error) {
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

void LoadWebServerCatalogFileOperation::InternalStart() { _steps = ESteps::RequestData; }

void LoadWebServerCatalogFileOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::RequestData: {
            // Locked on every update, not just the first, so the operation fails as soon as the
            // file system is gone, even with the request still running.
            const auto fileSystem = _fileSystem.lock();
            if (!fileSystem) {
                _steps = ESteps::Done;
                Fail("The web server file system is destroyed !");
                return;
            }
            if (!_webDataRequestOp) {
                const std::string url = fileSystem->ConvertToRequestURL(fileSystem->GetCatalogBinaryFileLoadPath());
                // The size limit goes to the request itself, so it applies to the download and not
                // only to the parser.
                _webDataRequestOp = std::make_shared<NativeWebDataRequestOperation>(
                    url, _timeout, static_cast<uint64_t>(CatalogDefine::FileMaxSize));
                _webDataRequestOp->StartOperation();
                AddChildOperation(_webDataRequestOp);
            }
            _webDataRequestOp->UpdateOperation();
            SetProgress(_webDataRequestOp->Progress());
            if (!_webDataRequestOp->IsDone()) return;
            if (_webDataRequestOp->Status() != EOperationStatus::Succeeded) {
                _steps = ESteps::Done;
                Fail(_webDataRequestOp->Error());
                return;
            }
            _steps = ESteps::LoadCatalog;
            [[fallthrough]];
        }
        case ESteps::LoadCatalog: {
            // Parsing is a single attempt: with Done set first, every exit below is final,
            // including the one through the catch.
            _steps = ESteps::Done;
            const auto fileSystem = _fileSystem.lock();
            if (!fileSystem) {
                Fail("The web server file system is destroyed !");
                return;
            }
            try {
                // The parser may throw on bad data; the catch below turns that into a failed
                // operation instead of letting it escape from the update.
                const DefaultBuiltinFileCatalog catalog =
                    CatalogTools::DeserializeFromBinary(_webDataRequestOp->Result());
                if (catalog.PackageName != fileSystem->PackageName()) {
                    Fail("Catalog file package name " + catalog.PackageName +
                         " cannot match the file system package name " + fileSystem->PackageName());
                    return;
                }
                // The names come from outside: one that would lead out of the folder means the file is not ours.
                for (const auto& entry : catalog.Wrappers) {
                    // This pass has to finish before the recording loop starts. Merged into one
                    // loop, a bad third name would leave the first two entries recorded although
                    // the load failed.
                    if (!PathUtility::IsSafeRelativeName(entry.FileName)) {
                        Fail("Failed to load catalog file : the file name would leave the package folder : " +
                             entry.FileName);
                        return;
                    }
                }
                // The result of RecordCatalogFile is not used: a repeated GUID is logged there,
                // and the load still succeeds with the first entry. An empty catalog succeeds as
                // well and records nothing.
                for (const auto& entry : catalog.Wrappers)
                    fileSystem->RecordCatalogFile(entry.BundleGUID,
                                                  DefaultWebServerFileSystem::BundleFileEntry(entry.FileName));
            } catch (const std::exception& e) {
                Fail(std::string("Failed to load catalog file : ") + e.what());
                return;
            }
            SetStatus(EOperationStatus::Succeeded);
            return;
        }
    }
}

}  // namespace qel
