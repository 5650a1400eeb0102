#include "filesystems/cache/CacheFSInitializeOperation.h"

#include "core/operations/OperationSystem.h"
#include "core/utility/QelLogger.h"
#include "filesystems/cache/ApplicationFootprint.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"
#include "filesystems/cache/DownloadCenterOperation.h"
#include "filesystems/cache/EUpgradeInstallClearMode.h"
#include "filesystems/cache/SearchCacheFilesOperation.h"
#include "filesystems/cache/VerifyCacheFilesOperation.h"

#include <exception>
#include <filesystem>
#include <system_error>

namespace qel {

namespace {

// A top folder replaced by a link leads out of the root: nothing behind it
// is ours, so the link alone goes before the scan or a write follows it.
bool RemoveLinkedFolder(const std::string& folder, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(folder, ec))) return true;
    QelLogger::Warning("Delete invalid cache entry : " + folder);
    fs::remove(folder, ec);
    if (!ec) return true;
    error = "Failed to delete cache entry " + folder + " : " + ec.message();
    return false;
}

// No transfer runs before the centre exists: whatever is not a resumable
// partial file (named by its file hash) was left by a process killed
// mid-transfer (the engine's working and aborted names), and nothing else
// would ever delete it.
void RemoveTempLeftovers(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::error_code removeError;  // its own: the iterator's next step would clear a shared one
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto status = it->symlink_status(removeError);
        if (!removeError && fs::is_regular_file(status) &&
            DefaultCacheFileSystem::IsValidFileHash(it->path().filename().string()))
            continue;
        fs::remove_all(it->path(), removeError);
    }
}

}  // namespace

CacheFSInitializeOperation::CacheFSInitializeOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem)
    : _fileSystem(fileSystem) {}

void CacheFSInitializeOperation::InternalStart() { _steps = ESteps::CheckAppFootprint; }

void CacheFSInitializeOperation::InternalUpdate() {
    const auto fileSystem = _fileSystem.lock();
    if (!fileSystem || fileSystem->IsDestroyed()) {
        _steps = ESteps::Done;
        Fail("The cache file system is destroyed !");
        return;
    }

    switch (_steps) {
        case ESteps::CheckAppFootprint: {
            for (const std::string& folder :
                 {fileSystem->GetCacheBundleFilesRoot(), fileSystem->GetCacheManifestFilesRoot(),
                  fileSystem->GetTempFilesRoot()}) {
                std::string error;
                if (!RemoveLinkedFolder(folder, error)) {
                    _steps = ESteps::Done;
                    Fail(error);
                    return;
                }
            }
            RemoveTempLeftovers(fileSystem->GetTempFilesRoot());
            ApplicationFootprint footprint(fileSystem);
            try {
                footprint.Load(fileSystem->PackageName());
            } catch (const std::exception& e) {
                // Only the first write can fail here; the next start tries again.
                QelLogger::Warning(std::string("Failed to write application footprint : ") + e.what());
            }
            if (footprint.IsDirty()) {
                std::string error;
                if (!ClearAfterUpgrade(*fileSystem, footprint, error)) {
                    _steps = ESteps::Done;
                    Fail(error);
                    return;
                }
            }
            _steps = ESteps::SearchCacheFiles;
            [[fallthrough]];
        }
        case ESteps::SearchCacheFiles:
            if (!_searchCacheFilesOp) {
                _searchCacheFilesOp = std::make_shared<SearchCacheFilesOperation>(fileSystem);
                _searchCacheFilesOp->StartOperation();
                AddChildOperation(_searchCacheFilesOp);
            }
            _searchCacheFilesOp->UpdateOperation();
            SetProgress(_searchCacheFilesOp->Progress());
            if (!_searchCacheFilesOp->IsDone()) return;
            // A bundle folder that cannot be read must not pass for an empty cache.
            if (_searchCacheFilesOp->Status() == EOperationStatus::Failed) {
                _steps = ESteps::Done;
                Fail(_searchCacheFilesOp->Error());
                return;
            }
            _steps = ESteps::VerifyCacheFiles;
            [[fallthrough]];
        case ESteps::VerifyCacheFiles:
            if (!_verifyCacheFilesOp) {
                _verifyCacheFilesOp =
                    std::make_shared<VerifyCacheFilesOperation>(fileSystem, std::move(_searchCacheFilesOp->Result));
                _verifyCacheFilesOp->StartOperation();
                AddChildOperation(_verifyCacheFilesOp);
            }
            _verifyCacheFilesOp->UpdateOperation();
            SetProgress(_verifyCacheFilesOp->Progress());
            if (!_verifyCacheFilesOp->IsDone()) return;
            if (_verifyCacheFilesOp->Status() == EOperationStatus::Failed) {
                _steps = ESteps::Done;
                Fail(_verifyCacheFilesOp->Error());
                return;
            }
            _steps = ESteps::CreateDownloadCenter;
            [[fallthrough]];
        case ESteps::CreateDownloadCenter:
            if (!fileSystem->DownloadCenter()) {
                auto center = std::make_shared<DownloadCenterOperation>(fileSystem);
                fileSystem->SetDownloadCenter(center);
                // The scheduler runs it for the life of the file system.
                OperationSystem::StartOperation(fileSystem->PackageName(), center);
            }
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Succeeded);
            break;
        case ESteps::None:
        case ESteps::Done: break;
    }
}

bool CacheFSInitializeOperation::ClearAfterUpgrade(DefaultCacheFileSystem& fileSystem, ApplicationFootprint& footprint,
                                                   std::string& error) {
    bool cleared = true;
    const char* warning = nullptr;
    switch (fileSystem.InstallClearMode()) {
        case EUpgradeInstallClearMode::None: warning = "Do nothing when overwrite install application !"; break;
        case EUpgradeInstallClearMode::ClearAllCacheFiles:
            cleared = fileSystem.DeleteAllBundleFiles();
            cleared = fileSystem.DeleteAllManifestFiles() && cleared;
            warning = "Delete all cache files when overwrite install application !";
            break;
        case EUpgradeInstallClearMode::ClearAllBundleFiles:
            cleared = fileSystem.DeleteAllBundleFiles();
            warning = "Delete all bundle files when overwrite install application !";
            break;
        case EUpgradeInstallClearMode::ClearAllManifestFiles:
            cleared = fileSystem.DeleteAllManifestFiles();
            warning = "Delete all manifest files when overwrite install application !";
            break;
    }
    if (!warning) {
        error = "Unknown install clear mode : " + std::to_string(static_cast<int32_t>(fileSystem.InstallClearMode()));
        return false;
    }
    QelLogger::Warning(warning);
    // The footprint is the clear's commit mark: written only after every
    // delete succeeded, so a clear cut short by a crash or an I/O error
    // runs again on the next start. "TempFiles" is never cleared here: a
    // resumed download needs its partial file.
    if (!cleared) return true;
    try {
        footprint.OverwriteFootprint(fileSystem.PackageName());
    } catch (const std::exception& e) {
        QelLogger::Warning(std::string("Failed to write application footprint : ") + e.what());
    }
    return true;
}

void CacheFSInitializeOperation::Fail(std::string error) {
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

}  // namespace qel
