/*
 * Obtains the version text by a direct read or, failing that, by a polled request, then turns it
 * into a normalized version. The blocks run in order within one update unless the request is still
 * running. PackageVersion is written only once the text has passed the rule, so it never holds the
 * raw file content.
 */
#include "filesystems/builtin/RequestBuiltinPackageVersionOperation.h"

#include "core/utility/PackageVersionRule.h"
#include "core/web/NativeWebTextRequestOperation.h"
#include "filesystems/builtin/DefaultBuiltinFileSystem.h"

namespace qel {

RequestBuiltinPackageVersionOperation::RequestBuiltinPackageVersionOperation(
    std::shared_ptr<DefaultBuiltinFileSystem> fileSystem)
    : _fileSystem(fileSystem),
      _fileData(BuiltinFileReader::EKind::Text, NativeWebTextRequestOperation::SmallTextMaxBytes) {}

// Ends the step chain as well as setting the status; PackageVersion remains empty.
void RequestBuiltinPackageVersionOperation::Fail(std::string error) {
    _steps = ESteps::Done;
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

void RequestBuiltinPackageVersionOperation::InternalStart() { _steps = ESteps::TryLoadPackageVersion; }

void RequestBuiltinPackageVersionOperation::InternalUpdate() {
    using R = BuiltinFileReader::EResult;
    std::string error;
    if (_steps == ESteps::TryLoadPackageVersion) {
        const auto fileSystem = _fileSystem.lock();
        if (!fileSystem) return Fail("The builtin file system is destroyed !");
        const R read = _fileData.TryLoad(fileSystem->GetBuiltinPackageVersionFilePath(), error);
        if (read == R::Failed) return Fail(error);
        _steps = read == R::Read ? ESteps::CheckResult : ESteps::RequestPackageVersion;
    }
    if (_steps == ESteps::RequestPackageVersion) {
        const R read = _fileData.Request(*this, error);
        if (read == R::Running) return;
        if (read == R::Failed) return Fail(error);
        _steps = ESteps::CheckResult;
    }
    if (_steps == ESteps::CheckResult) {
        const std::string text = _fileData.Text();
        // Blank text gets its own message. A file with only spaces counts as empty here, not as an
        // invalid version.
        if (PackageVersionRule::Trim(text).empty()) return Fail("Builtin package version file content is empty !");
        // The version names the hash and manifest files next.
        auto version = PackageVersionRule::Normalize(text);
        // Normalize yields no value when the text breaks the rule. The quoted text is cut to
        // MaxLength characters, so a long file cannot flood the error message.
        if (!version)
            return Fail("Invalid builtin package version : " +
                        std::string(PackageVersionRule::Trim(text).substr(0, PackageVersionRule::MaxLength)));
        PackageVersion = std::move(*version);
        _steps = ESteps::Done;
        SetStatus(EOperationStatus::Succeeded);
    }
}

}  // namespace qel
