/*
 * Obtains the manifest of one package version in steps (parameter check, comparison with the
 * active manifest, load from the main file system) and keeps it in _manifest without activating
 * it. Steps that need no waiting run through in a single update; the load is polled across
 * updates. The list functions turn that manifest into bundle lists through the play mode, and give
 * empty lists until the operation has succeeded or once the file systems seen at construction have
 * ended.
 */
#include "core/package/PreDownloadContentOperation.h"

#include "core/filesystem/IFileSystem.h"
#include "core/manifest/AssetInfo.h"
#include "core/manifest/PackageManifest.h"
#include "core/package/PlayModeImpl.h"

namespace qel {

PreDownloadContentOperation::PreDownloadContentOperation(std::shared_ptr<PlayModeImpl> impl, std::string packageVersion,
                                                         int32_t timeout)
    : _impl(std::move(impl)),
      _fileSystemsLife(_impl->FileSystemsLife()),
      _packageVersion(std::move(packageVersion)),
      _timeout(timeout) {}

std::vector<BundleInfo> PreDownloadContentOperation::GetDownloadListByAll(
    const std::vector<std::string>& excludeTags) const {
    // Its file systems are gone: nothing is routed (no error line per bundle), and its downloaders fail.
    if (_fileSystemsLife.expired()) return {};
    // No null check is needed: before success _manifest is null, and the play mode's builders
    // answer a null manifest with an empty list.
    return _impl->GetDownloadListByAll(_manifest, excludeTags);
}

std::vector<BundleInfo> PreDownloadContentOperation::GetDownloadListByTags(const std::vector<std::string>& tags) const {
    if (_fileSystemsLife.expired()) return {};
    return _impl->GetDownloadListByTags(_manifest, tags);
}

std::vector<BundleInfo> PreDownloadContentOperation::GetDownloadListByLocations(
    const std::vector<std::string>& locations, bool recursiveDownload) const {
    // The manifest is dereferenced in this function, so null has to be stopped here and cannot be
    // left to the play mode.
    if (!_manifest || _fileSystemsLife.expired()) return {};
    std::vector<std::shared_ptr<AssetInfo>> assetInfos;
    assetInfos.reserve(locations.size());
    for (const auto& location : locations)
        assetInfos.push_back(_manifest->ConvertLocationToAssetInfo(location, nullptr));
    // Locations need no filtering beforehand: null or invalid asset infos are skipped with a log
    // line, and repeated bundles are listed once.
    return _impl->GetDownloadListByPaths(_manifest, assetInfos, recursiveDownload);
}

void PreDownloadContentOperation::InternalStart() { _steps = ESteps::CheckParams; }

void PreDownloadContentOperation::InternalUpdate() {
    if (_steps == ESteps::None || _steps == ESteps::Done) return;

    if (_steps == ESteps::CheckParams) {
        if (_packageVersion.empty()) {
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Failed);
            SetError("Package version is null or empty.");
            return;
        }
        _steps = ESteps::CheckActiveManifest;
    }

    if (_steps == ESteps::CheckActiveManifest) {
        // Kept as its own; the active manifest itself is never replaced here.
        const auto& active = _impl->ActiveManifest();
        // With "1.2" active and "1.2" requested, the operation succeeds in its first update and
        // loads nothing.
        if (active && active->PackageVersion == _packageVersion) {
            _manifest = active;
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Succeeded);
            return;
        }
        _steps = ESteps::LoadPackageManifest;
    }

    if (_steps == ESteps::LoadPackageManifest) {
        // Empty only on the first pass; later updates poll the same load instead of making
        // another.
        if (!_loadPackageManifestOp) {
            std::string error;
            _loadPackageManifestOp = _impl->CreateMainManifestLoad(_packageVersion, _timeout, error);
            if (!_loadPackageManifestOp) {
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Failed);
                SetError(std::move(error));
                return;
            }
            _loadPackageManifestOp->StartOperation();
            AddChildOperation(_loadPackageManifestOp);
        }
        _loadPackageManifestOp->UpdateOperation();
        if (!_loadPackageManifestOp->IsDone()) return;
        _steps = ESteps::Done;
        // Success needs a manifest as well as the status; otherwise _manifest stays null and the
        // lists stay empty.
        if (_loadPackageManifestOp->Status() == EOperationStatus::Succeeded && _loadPackageManifestOp->Manifest) {
            _manifest = _loadPackageManifestOp->Manifest;
            SetStatus(EOperationStatus::Succeeded);
        } else {
            SetStatus(EOperationStatus::Failed);
            SetError(_loadPackageManifestOp->Status() == EOperationStatus::Succeeded
                         ? "The manifest load succeeded without a manifest !"
                         : _loadPackageManifestOp->Error());
        }
    }
}

}  // namespace qel
