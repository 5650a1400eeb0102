#include "filesystems/editor/LoadEditorPackageManifestOperation.h"

#include "core/manifest/DeserializeManifestOperation.h"
#include "core/manifest/ManifestConstants.h"
#include "core/manifest/ManifestTools.h"
#include "core/manifest/PackageManifest.h"
#include "filesystems/cache/CacheManifestFileHelper.h"
#include "filesystems/editor/DefaultEditorFileSystem.h"

namespace qel {

using Helper = CacheManifestFileHelper;

LoadEditorPackageManifestOperation::LoadEditorPackageManifestOperation(
    std::shared_ptr<DefaultEditorFileSystem> fileSystem, std::string packageVersion, std::string packageHash)
    : _fileSystem(fileSystem), _packageVersion(std::move(packageVersion)), _packageHash(std::move(packageHash)) {}

LoadEditorPackageManifestOperation::~LoadEditorPackageManifestOperation() = default;

void LoadEditorPackageManifestOperation::Fail(std::string error) {
    _steps = ESteps::Done;
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

std::string LoadEditorPackageManifestOperation::InternalGetDesc() const {
    return "PackageVersion : " + _packageVersion + " PackageHash : " + _packageHash;
}

void LoadEditorPackageManifestOperation::InternalStart() { _steps = ESteps::LoadFileData; }

void LoadEditorPackageManifestOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::LoadFileData: {
            const auto fileSystem = _fileSystem.lock();
            if (!fileSystem) return Fail("The editor file system is destroyed !");
            const std::string path = fileSystem->GetEditorPackageManifestFilePath(_packageVersion);
            const auto read = path.empty() ? Helper::EReadResult::Missing
                                           : Helper::ReadBoundedFile(path, ManifestConstants::FileMaxSize, _fileData);
            if (read == Helper::EReadResult::Missing)
                return Fail("Can not found simulation package manifest file : " + path);
            if (read == Helper::EReadResult::TooLarge)
                return Fail("Simulation package manifest file is too large : " + path);
            _steps = ESteps::VerifyFileData;
            [[fallthrough]];
        }
        case ESteps::VerifyFileData:
            if (!ManifestTools::VerifyManifestData(_fileData, _packageHash))
                return Fail("Failed to verify simulation package manifest file !");
            _steps = ESteps::LoadManifest;
            [[fallthrough]];
        case ESteps::LoadManifest: {
            if (!_deserializer) {
                // The parser takes the bytes over: nothing is held twice.
                _deserializer = std::make_shared<DeserializeManifestOperation>(nullptr, std::move(_fileData));
                _fileData.clear();
                _deserializer->StartOperation();
                AddChildOperation(_deserializer);
            }
            _deserializer->UpdateOperation();
            SetProgress(_deserializer->Progress());
            if (!_deserializer->IsDone()) return;
            if (_deserializer->Status() != EOperationStatus::Succeeded) return Fail(_deserializer->Error());
            // One rule in every play mode.
            const auto fileSystem = _fileSystem.lock();
            const std::string packageName =
                fileSystem ? fileSystem->PackageName() : _deserializer->Manifest()->PackageName;
            if (const std::string error =
                    ManifestTools::CheckLoadedManifest(*_deserializer->Manifest(), packageName, _packageVersion);
                !error.empty())
                return Fail(error);
            Manifest = _deserializer->Manifest();
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Succeeded);
            return;
        }
    }
}

}  // namespace qel
