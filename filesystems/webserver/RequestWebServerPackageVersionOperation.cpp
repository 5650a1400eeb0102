/*
 * Polls a child web request for the version file, then turns the received text into a normalized
 * version string. The child is created on the first update and driven by each update until it is
 * done. Its text then passes two checks, one for blank content and one for the version rule,
 * before PackageVersion is set.
 */
#include "filesystems/webserver/RequestWebServerPackageVersionOperation.h"

#include "core/utility/PackageVersionRule.h"
#include "core/web/NativeWebTextRequestOperation.h"
#include "filesystems/webserver/DefaultWebServerFileSystem.h"

#include <utility>

namespace qel {

RequestWebServerPackageVersionOperation::RequestWebServerPackageVersionOperation(
    const std::shared_ptr<DefaultWebServerFileSystem>& fileSystem, int32_t timeout)
    : _fileSystem(fileSystem), _timeout(timeout) {}

void RequestWebServerPackageVersionOperation::Fail(std::string error) {
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

void RequestWebServerPackageVersionOperation::InternalStart() { _steps = ESteps::RequestPackageVersion; }

void RequestWebServerPackageVersionOperation::InternalUpdate() {
    if (_steps != ESteps::RequestPackageVersion) return;
    if (!_webTextRequestOp) {
        const auto fileSystem = _fileSystem.lock();
        if (!fileSystem) {
            _steps = ESteps::Done;
            Fail("The web server file system is destroyed !");
            return;
        }
        const std::string url = fileSystem->ConvertToRequestURL(fileSystem->GetWebPackageVersionFilePath());
        _webTextRequestOp = std::make_shared<NativeWebTextRequestOperation>(url, _timeout);
        _webTextRequestOp->StartOperation();
        AddChildOperation(_webTextRequestOp);
    }
    _webTextRequestOp->UpdateOperation();
    SetProgress(_webTextRequestOp->Progress());
    if (!_webTextRequestOp->IsDone()) return;
    // Closing the step before looking at the outcome means each return below, failed or not,
    // leaves later updates with nothing to do.
    _steps = ESteps::Done;
    if (_webTextRequestOp->Status() != EOperationStatus::Succeeded) {
        Fail(_webTextRequestOp->Error());
        return;
    }
    // The text names files and URLs next: one rule in every play mode.
    const std::string& text = _webTextRequestOp->Result();
    // Trim only picks the message here: text that trims to nothing is reported as empty, while
    // other text that Normalize turns down is reported as invalid.
    if (PackageVersionRule::Trim(text).empty()) {
        Fail("Web server package version file content is empty !");
        return;
    }
    auto version = PackageVersionRule::Normalize(text);
    if (!version) {
        Fail("Web server package version file content is invalid !");
        return;
    }
    // Reached only past both checks, so a failure never writes PackageVersion.
    PackageVersion = std::move(*version);
    SetStatus(EOperationStatus::Succeeded);
}

}  // namespace qel
