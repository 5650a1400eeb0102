/*
 * Loads the manifest of one package version through up to four child operations, run one after
 * another. InternalStart checks the version and picks the entry step; InternalUpdate starts the
 * current child, updates it and falls into the next step as soon as it succeeds. The hash read
 * from the cache is passed to the manifest load, so that order is fixed. A failed download ends
 * the operation only, while a failed read from the cache also clears the cached pair.
 */
#include "filesystems/cache/CacheFSLoadPackageManifestOperation.h"

#include "core/utility/PackageVersionRule.h"
#include "core/utility/QelLogger.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"
#include "filesystems/cache/DownloadPackageHashOperation.h"
#include "filesystems/cache/DownloadPackageManifestOperation.h"
#include "filesystems/cache/LoadCachePackageHashOperation.h"
#include "filesystems/cache/LoadCachePackageManifestOperation.h"

#include <filesystem>
#include <system_error>

namespace qel {

namespace fs = std::filesystem;

// The version is kept as given; InternalStart must replace it with the normalized form before
// paths and children use it.
CacheFSLoadPackageManifestOperation::CacheFSLoadPackageManifestOperation(
    std::shared_ptr<DefaultCacheFileSystem> fileSystem, std::string packageVersion, int32_t timeout, bool allowDownload)
    : _fileSystem(fileSystem),
      _packageVersion(std::move(packageVersion)),
      _timeout(timeout),
      _allowDownload(allowDownload) {}

void CacheFSLoadPackageManifestOperation::Fail(std::string error) {
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

void CacheFSLoadPackageManifestOperation::InternalStart() {
    if (auto version = PackageVersionRule::Normalize(_packageVersion)) {
        _packageVersion = std::move(*version);
        // Without download the two network steps are skipped and only files already in the cache
        // are used.
        _steps = _allowDownload ? ESteps::DownloadPackageHash : ESteps::LoadCachePackageHash;
    } else {
        // Refused before it names a file or a URL.
        _steps = ESteps::Done;
        // The text is trimmed and cut to 128 characters, so a version of 5000 characters does not
        // flood the error.
        Fail("Invalid package version : " + std::string(PackageVersionRule::Trim(_packageVersion).substr(0, 128)));
    }
}

void CacheFSLoadPackageManifestOperation::ClearCacheFatalFile(DefaultCacheFileSystem& fileSystem) {
    // The error_code overloads keep a failed test or removal from throwing. The code is not looked
    // at afterwards, since the operation has already failed when this runs.
    std::error_code ec;
    const std::string manifestPath = fileSystem.GetCachePackageManifestFilePath(_packageVersion);
    if (!manifestPath.empty() && fs::exists(manifestPath, ec)) {
        QelLogger::Warning("Invalid cache manifest file have been removed : " + manifestPath);
        fs::remove(manifestPath, ec);
    }
    // Tested on its own, so the hash file goes even when no manifest lies beside it.
    const std::string hashPath = fileSystem.GetCachePackageHashFilePath(_packageVersion);
    if (!hashPath.empty() && fs::exists(hashPath, ec)) fs::remove(hashPath, ec);
}

void CacheFSLoadPackageManifestOperation::InternalUpdate() {
    if (_steps == ESteps::None || _steps == ESteps::Done) return;
    const auto fileSystem = _fileSystem.lock();
    if (!fileSystem) {
        _steps = ESteps::Done;
        Fail("The cache file system is destroyed !");
        return;
    }
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::DownloadPackageHash:
            // Made on the first visit only; later updates find the child and carry on with it. The
            // other three steps work the same way.
            if (!_downloadPackageHashOp) {
                _downloadPackageHashOp =
                    std::make_shared<DownloadPackageHashOperation>(fileSystem, _packageVersion, _timeout);
                _downloadPackageHashOp->StartOperation();
                AddChildOperation(_downloadPackageHashOp);
            }
            _downloadPackageHashOp->UpdateOperation();
            if (!_downloadPackageHashOp->IsDone()) return;
            // The cached files are left alone here, as a failed download is no verdict on them.
            if (_downloadPackageHashOp->Status() != EOperationStatus::Succeeded) {
                _steps = ESteps::Done;
                Fail(_downloadPackageHashOp->Error());
                return;
            }
            _steps = ESteps::DownloadPackageManifest;
            [[fallthrough]];
        case ESteps::DownloadPackageManifest:
            if (!_downloadPackageManifestOp) {
                _downloadPackageManifestOp =
                    std::make_shared<DownloadPackageManifestOperation>(fileSystem, _packageVersion, _timeout);
                _downloadPackageManifestOp->StartOperation();
                AddChildOperation(_downloadPackageManifestOp);
            }
            _downloadPackageManifestOp->UpdateOperation();
            if (!_downloadPackageManifestOp->IsDone()) return;
            if (_downloadPackageManifestOp->Status() != EOperationStatus::Succeeded) {
                _steps = ESteps::Done;
                Fail(_downloadPackageManifestOp->Error());
                return;
            }
            _steps = ESteps::LoadCachePackageHash;
            [[fallthrough]];
        case ESteps::LoadCachePackageHash:
            // Reached from the downloads or, without them, straight from InternalStart.
            if (!_loadCachePackageHashOp) {
                _loadCachePackageHashOp = std::make_shared<LoadCachePackageHashOperation>(fileSystem, _packageVersion);
                _loadCachePackageHashOp->StartOperation();
                AddChildOperation(_loadCachePackageHashOp);
            }
            _loadCachePackageHashOp->UpdateOperation();
            if (!_loadCachePackageHashOp->IsDone()) return;
            if (_loadCachePackageHashOp->Status() != EOperationStatus::Succeeded) {
                _steps = ESteps::Done;
                Fail(_loadCachePackageHashOp->Error());
                // Without a readable hash the manifest cannot be checked, so both files go.
                ClearCacheFatalFile(*fileSystem);
                return;
            }
            _steps = ESteps::LoadCachePackageManifest;
            [[fallthrough]];
        case ESteps::LoadCachePackageManifest:
            if (!_loadCachePackageManifestOp) {
                _loadCachePackageManifestOp = std::make_shared<LoadCachePackageManifestOperation>(
                    fileSystem, _packageVersion, _loadCachePackageHashOp->PackageHash);
                _loadCachePackageManifestOp->StartOperation();
                AddChildOperation(_loadCachePackageManifestOp);
            }
            _loadCachePackageManifestOp->UpdateOperation();
            // Only this step sets the progress; the three before it leave it as it was.
            SetProgress(_loadCachePackageManifestOp->Progress());
            if (!_loadCachePackageManifestOp->IsDone()) return;
            // Set before the status is looked at, since success and failure both end here.
            _steps = ESteps::Done;
            if (_loadCachePackageManifestOp->Status() != EOperationStatus::Succeeded) {
                Fail(_loadCachePackageManifestOp->Error());
                ClearCacheFatalFile(*fileSystem);
                return;
            }
            // Filled before the status, so a caller that sees Succeeded finds it.
            Manifest = _loadCachePackageManifestOp->Manifest;
            SetStatus(EOperationStatus::Succeeded);
            return;
    }
}

}  // namespace qel
