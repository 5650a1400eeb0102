/*
 * Takes a manifest from stored bytes to a parsed object in four stages: read, hash check, parse,
 * and a last comparison with the package name and version asked for. The stages are consecutive if
 * blocks, so a small manifest may pass several in one update, while a large one returns in the
 * middle and resumes at the saved step. The bytes stay in _fileData until the hash has matched and
 * are then moved into the deserializer, so the order of the stages matters. Manifest is set only
 * when the last check passes.
 */
#include "filesystems/builtin/LoadBuiltinPackageManifestOperation.h"

#include "core/manifest/DeserializeManifestOperation.h"
#include "core/manifest/ManifestConstants.h"
#include "core/manifest/ManifestDataVerifier.h"
#include "core/manifest/ManifestTools.h"
#include "core/manifest/PackageManifest.h"
#include "core/operations/OperationSystem.h"
#include "filesystems/builtin/DefaultBuiltinFileSystem.h"

namespace qel {

namespace {

// About a third of a millisecond of MD5 here: a slice is overrun by less than that.
constexpr size_t VerifyPieceBytes = size_t{256} << 10;

}  // namespace

LoadBuiltinPackageManifestOperation::LoadBuiltinPackageManifestOperation(
    std::shared_ptr<DefaultBuiltinFileSystem> fileSystem, std::string packageVersion, std::string packageHash)
    : _fileSystem(fileSystem),
      _packageVersion(std::move(packageVersion)),
      _packageHash(std::move(packageHash)),
      _fileData(BuiltinFileReader::EKind::Data, ManifestConstants::FileMaxSize) {}

// Defined here, where ManifestDataVerifier is a complete type: the header only forward declares
// it, and the unique_ptr member cannot delete an incomplete type.
LoadBuiltinPackageManifestOperation::~LoadBuiltinPackageManifestOperation() = default;

// Done stops further steps; Manifest stays null, since it is assigned only on the success path.
void LoadBuiltinPackageManifestOperation::Fail(std::string error) {
    _steps = ESteps::Done;
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

std::string LoadBuiltinPackageManifestOperation::InternalGetDesc() const {
    return "PackageVersion : " + _packageVersion + " PackageHash : " + _packageHash;
}

void LoadBuiltinPackageManifestOperation::InternalStart() { _steps = ESteps::TryLoadFileData; }

void LoadBuiltinPackageManifestOperation::InternalUpdate() {
    using R = BuiltinFileReader::EResult;
    std::string error;
    if (_steps == ESteps::TryLoadFileData) {
        // The lock lasts for this block only, so the operation does not keep the file system alive
        // between updates.
        const auto fileSystem = _fileSystem.lock();
        if (!fileSystem) return Fail("The builtin file system is destroyed !");
        const R read = _fileData.TryLoad(fileSystem->GetBuiltinPackageManifestFilePath(_packageVersion), error);
        if (read == R::Failed) return Fail(error);
        _steps = read == R::Read ? ESteps::VerifyFileData : ESteps::RequestFileData;
    }
    if (_steps == ESteps::RequestFileData) {
        const R read = _fileData.Request(*this, error);
        if (read == R::Running) return;
        if (read == R::Failed) return Fail(error);
        _steps = ESteps::VerifyFileData;
    }
    if (_steps == ESteps::VerifyFileData) {
        // A large manifest's hash takes longer than a frame: it is taken a
        // piece at a time and yields once the frame's slice is spent.
        if (!_verifier) _verifier = std::make_unique<ManifestDataVerifier>(_fileData.Bytes(), _packageHash);
        // The step comes before the busy check, so each update hashes at least one piece even when
        // the slice is already spent. With pieces of 256 KiB, a 1 MiB manifest needs about four
        // steps, spread over as many updates as the slices demand.
        while (!_verifier->Step(VerifyPieceBytes)) {
            if (OperationSystem::IsBusy()) return;
        }
        const bool verified = _verifier->Matches();
        _verifier.reset();  // it views the bytes the parser takes over next
        if (!verified) return Fail("Failed to verify builtin package manifest file !");
        // The step is advanced before the possible return below; otherwise the next update would
        // build a new verifier and hash everything again.
        _steps = ESteps::LoadManifest;
        // The parser's first update prepares maps for every record: give it a fresh slice.
        if (OperationSystem::IsBusy()) return;
    }
    if (_steps == ESteps::LoadManifest) {
        // Built once, on the first pass through this step. The reader has given its bytes away
        // after that, so later updates must reuse the same deserializer.
        if (!_deserializer) {
            const auto fileSystem = _fileSystem.lock();
            if (!fileSystem) return Fail("The builtin file system is destroyed !");
            // The parser takes the bytes over: nothing is held twice.
            _deserializer =
                std::make_shared<DeserializeManifestOperation>(fileSystem->ManifestServices(), _fileData.TakeBytes());
            _deserializer->StartOperation();
            AddChildOperation(_deserializer);
        }
        // The child is driven from here, and its progress becomes this operation's progress until
        // it is done.
        _deserializer->UpdateOperation();
        SetProgress(_deserializer->Progress());
        if (!_deserializer->IsDone()) return;
        if (_deserializer->Status() != EOperationStatus::Succeeded) return Fail(_deserializer->Error());
        // Locked anew because parsing may have spanned several updates, during which the file
        // system can have gone away.
        const auto fileSystem = _fileSystem.lock();
        if (!fileSystem) return Fail("The builtin file system is destroyed !");
        // An empty string means the manifest is accepted. This inner error hides the outer one for
        // the length of the if statement.
        if (const std::string error = ManifestTools::CheckLoadedManifest(*_deserializer->Manifest(),
                                                                         fileSystem->PackageName(), _packageVersion);
            !error.empty())
            return Fail(error);
        Manifest = _deserializer->Manifest();
        _steps = ESteps::Done;
        SetStatus(EOperationStatus::Succeeded);
    }
}

}  // namespace qel
