/*
 * Turns a cached manifest file into a parsed manifest in three steps: read, verify against the
 * given hash, parse. The steps fall through, so one update can read, verify and give the parser
 * its first turn; later updates only drive the parser until it is done. The file bytes live in a
 * member between the steps and then move into the parser. The result is published only after the
 * parsed manifest has passed a final check against the package name and version.
 */
#include "filesystems/cache/LoadCachePackageManifestOperation.h"

#include "core/manifest/DeserializeManifestOperation.h"
#include "core/manifest/ManifestConstants.h"
#include "core/manifest/ManifestTools.h"
#include "core/manifest/PackageManifest.h"
#include "filesystems/cache/CacheManifestFileHelper.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"

namespace qel {

LoadCachePackageManifestOperation::LoadCachePackageManifestOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem,
                                                                     std::string packageVersion,
                                                                     std::string packageHash)
    : _fileSystem(fileSystem), _packageVersion(std::move(packageVersion)), _packageHash(std::move(packageHash)) {}

// Leaves _steps alone: callers set Done themselves, or a later update would run the failed step
// again.
void LoadCachePackageManifestOperation::Fail(std::string error) {
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

std::string LoadCachePackageManifestOperation::InternalGetDesc() const {
    return "PackageVersion : " + _packageVersion + " PackageHash : " + _packageHash;
}

void LoadCachePackageManifestOperation::InternalStart() { _steps = ESteps::LoadFileData; }

void LoadCachePackageManifestOperation::InternalUpdate() {
    using Helper = CacheManifestFileHelper;
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::LoadFileData: {
            const auto fileSystem = _fileSystem.lock();
            if (!fileSystem) {
                _steps = ESteps::Done;
                Fail("The cache file system is destroyed !");
                return;
            }
            const std::string path = fileSystem->GetCachePackageManifestFilePath(_packageVersion);
            // An empty path is treated as a missing file and never reaches the read.
            const auto read = path.empty() ? Helper::EReadResult::Missing
                                           : Helper::ReadBoundedFile(path, ManifestConstants::FileMaxSize, _fileData);
            if (read == Helper::EReadResult::Missing) {
                _steps = ESteps::Done;
                Fail("Can not found cache manifest file : " + path);
                return;
            }
            if (read == Helper::EReadResult::TooLarge) {
                _steps = ESteps::Done;
                Fail("Cache manifest file is too large : " + path);
                return;
            }
            _steps = ESteps::VerifyFileData;
            [[fallthrough]];
        }
        case ESteps::VerifyFileData:
            // Must come before the parser is made: it keeps unverified bytes from being parsed,
            // and _fileData is given away after that.
            if (!ManifestTools::VerifyManifestData(_fileData, _packageHash)) {
                _steps = ESteps::Done;
                Fail("Failed to verify cache package manifest file!");
                return;
            }
            _steps = ESteps::LoadManifest;
            [[fallthrough]];
        case ESteps::LoadManifest: {
            // True on the first pass only. Later updates skip the set-up, which matters because
            // _fileData is empty by then.
            if (!_deserializer) {
                const auto fileSystem = _fileSystem.lock();
                if (!fileSystem) {
                    _steps = ESteps::Done;
                    Fail("The cache file system is destroyed !");
                    return;
                }
                // The parser takes the bytes over: nothing is held twice.
                _deserializer = std::make_shared<DeserializeManifestOperation>(fileSystem->ManifestServices(),
                                                                               std::move(_fileData));
                // A moved-from vector has an unspecified value, so this makes it definitely empty.
                _fileData.clear();
                _deserializer->StartOperation();
                AddChildOperation(_deserializer);
            }
            _deserializer->UpdateOperation();
            SetProgress(_deserializer->Progress());
            // The step stays at LoadManifest while the parser works, so the next update comes
            // straight back here.
            if (!_deserializer->IsDone()) return;
            _steps = ESteps::Done;
            if (_deserializer->Status() != EOperationStatus::Succeeded) {
                Fail(_deserializer->Error());
                return;
            }
            const auto& manifest = _deserializer->Manifest();
            const auto fileSystem = _fileSystem.lock();
            // The file system may have gone away while parsing went on over several updates. The
            // manifest's own name then stands in, so the name is compared with itself, while the
            // version is still checked against the requested one.
            const std::string packageName = fileSystem ? fileSystem->PackageName() : manifest->PackageName;
            if (const std::string error = ManifestTools::CheckLoadedManifest(*manifest, packageName, _packageVersion);
                !error.empty()) {
                Fail(error);
                return;
            }
            // Assigned last, so Manifest stays null on every failure path.
            Manifest = manifest;
            SetStatus(EOperationStatus::Succeeded);
            return;
        }
    }
}

}  // namespace qel
