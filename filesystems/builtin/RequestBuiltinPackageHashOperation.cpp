/*
 * Fetches the hash text through BuiltinFileReader, directly when TryLoad can read it and otherwise
 * through a request polled over several updates. Both ways end in CheckResult, which publishes the
 * text and sets the status, possibly in the same update that began the read.
 */
#include "filesystems/builtin/RequestBuiltinPackageHashOperation.h"

#include "filesystems/builtin/DefaultBuiltinFileSystem.h"
#include "filesystems/cache/CacheManifestFileHelper.h"

namespace qel {

RequestBuiltinPackageHashOperation::RequestBuiltinPackageHashOperation(
    std::shared_ptr<DefaultBuiltinFileSystem> fileSystem, std::string packageVersion)
    : _fileSystem(fileSystem),
      _packageVersion(std::move(packageVersion)),
      _fileData(BuiltinFileReader::EKind::Text, CacheManifestFileHelper::HashFileMaxBytes) {}

// Done keeps later updates from running a step again after the failure.
void RequestBuiltinPackageHashOperation::Fail(std::string error) {
    _steps = ESteps::Done;
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

void RequestBuiltinPackageHashOperation::InternalStart() { _steps = ESteps::TryLoadPackageHash; }

void RequestBuiltinPackageHashOperation::InternalUpdate() {
    using R = BuiltinFileReader::EResult;
    std::string error;
    if (_steps == ESteps::TryLoadPackageHash) {
        const auto fileSystem = _fileSystem.lock();
        if (!fileSystem) return Fail("The builtin file system is destroyed !");
        const R read = _fileData.TryLoad(fileSystem->GetBuiltinPackageHashFilePath(_packageVersion), error);
        if (read == R::Failed) return Fail(error);
        _steps = read == R::Read ? ESteps::CheckResult : ESteps::RequestPackageHash;
    }
    if (_steps == ESteps::RequestPackageHash) {
        const R read = _fileData.Request(*this, error);
        // The step is left unchanged, so the next update comes straight back to the request.
        if (read == R::Running) return;
        if (read == R::Failed) return Fail(error);
        _steps = ESteps::CheckResult;
    }
    if (_steps == ESteps::CheckResult) {
        PackageHash = _fileData.Text();
        // Only a file of zero length is refused. One that holds just a line break has length 1 and
        // passes, because the text is neither trimmed nor checked for its form here.
        if (PackageHash.empty()) return Fail("Builtin package hash file content is empty !");
        _steps = ESteps::Done;
        SetStatus(EOperationStatus::Succeeded);
    }
}

}  // namespace qel
