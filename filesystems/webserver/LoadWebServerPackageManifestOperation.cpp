/*
 * Loads one manifest in three stages: download the bytes, check them against the expected hash,
 * then deserialize them. Each stage runs only if the one before it succeeded, and the downloaded
 * bytes stay in the request child, where both later stages read them. InternalUpdate drives the
 * two children by hand and can pass through several stages in one call. Manifest is assigned only
 * after the finished object has also passed a check against the package name and the requested
 * version.
 */
#include "filesystems/webserver/LoadWebServerPackageManifestOperation.h"

#include "core/manifest/DeserializeManifestOperation.h"
#include "core/manifest/ManifestTools.h"
#include "core/web/NativeWebDataRequestOperation.h"
#include "filesystems/webserver/DefaultWebServerFileSystem.h"

#include <utility>

namespace qel {

LoadWebServerPackageManifestOperation::LoadWebServerPackageManifestOperation(
    const std::shared_ptr<DefaultWebServerFileSystem>& fileSystem, std::string packageVersion, std::string packageHash,
    int32_t timeout)
    : _fileSystem(fileSystem),
      _packageVersion(std::move(packageVersion)),
      _packageHash(std::move(packageHash)),
      _timeout(timeout) {}

// The callers set _steps to Done themselves before calling this; without that the next update
// would repeat the failed stage.
void LoadWebServerPackageManifestOperation::Fail(std::string error) {
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

std::string LoadWebServerPackageManifestOperation::InternalGetDesc() const {
    return "PackageVersion : " + _packageVersion + " PackageHash : " + _packageHash;
}

void LoadWebServerPackageManifestOperation::InternalStart() { _steps = ESteps::RequestFileData; }

void LoadWebServerPackageManifestOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::RequestFileData:
            // The request is created once. From then on this step does not need the file system,
            // so a loss during the download is noticed only when the deserializer is created.
            if (!_webDataRequestOp) {
                const auto fileSystem = _fileSystem.lock();
                if (!fileSystem) {
                    _steps = ESteps::Done;
                    Fail("The web server file system is destroyed !");
                    return;
                }
                const std::string url =
                    fileSystem->ConvertToRequestURL(fileSystem->GetWebPackageManifestFilePath(_packageVersion));
                _webDataRequestOp = std::make_shared<NativeWebDataRequestOperation>(url, _timeout);
                _webDataRequestOp->StartOperation();
                AddChildOperation(_webDataRequestOp);
            }
            _webDataRequestOp->UpdateOperation();
            // Progress is that of the current child, first the download and later the
            // deserializer, not a sum of the two.
            SetProgress(_webDataRequestOp->Progress());
            if (!_webDataRequestOp->IsDone()) return;
            if (_webDataRequestOp->Status() != EOperationStatus::Succeeded) {
                _steps = ESteps::Done;
                Fail(_webDataRequestOp->Error());
                return;
            }
            _steps = ESteps::VerifyFileData;
            [[fallthrough]];
        case ESteps::VerifyFileData:
            // The raw bytes are checked before any parsing, so a truncated or stale file is
            // reported as a verification failure and not as a parse error. This stage is entered
            // only by falling through, so the check runs once per download.
            if (!ManifestTools::VerifyManifestData(_webDataRequestOp->Result(), _packageHash)) {
                _steps = ESteps::Done;
                Fail("Failed to verify web server package manifest file!");
                return;
            }
            _steps = ESteps::LoadManifest;
            [[fallthrough]];
        case ESteps::LoadManifest: {
            if (!_deserializer) {
                const auto fileSystem = _fileSystem.lock();
                if (!fileSystem) {
                    _steps = ESteps::Done;
                    Fail("The web server file system is destroyed !");
                    return;
                }
                // The manifest services are fetched at this point rather than in the constructor,
                // so the file system has to be alive again here.
                _deserializer = std::make_shared<DeserializeManifestOperation>(fileSystem->ManifestServices(),
                                                                               _webDataRequestOp->Result());
                _deserializer->StartOperation();
                AddChildOperation(_deserializer);
            }
            _deserializer->UpdateOperation();
            SetProgress(_deserializer->Progress());
            // Deserializing may take several updates; the later ones come back to this step and
            // skip the creation above.
            if (!_deserializer->IsDone()) return;
            _steps = ESteps::Done;
            if (_deserializer->Status() != EOperationStatus::Succeeded) {
                Fail(_deserializer->Error());
                return;
            }
            // One rule in every play mode.
            const auto fileSystem = _fileSystem.lock();
            // The file system may have gone while the deserializer was running. The manifest's own
            // package name then takes its place, so the load can still finish.
            const std::string packageName =
                fileSystem ? fileSystem->PackageName() : _deserializer->Manifest()->PackageName;
            // An empty string means the manifest was accepted; other text is the reason for
            // refusal and becomes this operation's error.
            if (const std::string error =
                    ManifestTools::CheckLoadedManifest(*_deserializer->Manifest(), packageName, _packageVersion);
                !error.empty()) {
                Fail(error);
                return;
            }
            // Assigned before the status turns to Succeeded, so code that sees success also finds
            // the manifest.
            Manifest = _deserializer->Manifest();
            SetStatus(EOperationStatus::Succeeded);
            return;
        }
    }
}

}  // namespace qel
