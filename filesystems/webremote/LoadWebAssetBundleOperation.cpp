#include "filesystems/webremote/LoadWebAssetBundleOperation.h"

#include "core/utility/QelLogger.h"
#include "core/web/NativeWebRequestOperation.h"
#include "engine/runtime/Time.h"

#include <utility>

namespace qel {

LoadWebAssetBundleOperation::LoadWebAssetBundleOperation(const PackageBundle& bundle, DownloadFileOptions options)
    : _bundle(bundle), _options(std::move(options)), _failedTryAgain(_options.FailedTryAgain) {}

std::string LoadWebAssetBundleOperation::NextRequestURL() {
    const auto& url = (_requestCount % 2 == 0) ? _options.MainURL : _options.FallbackURL;
    ++_requestCount;
    return url.value_or(std::string{});
}

bool LoadWebAssetBundleOperation::CanTryAgain(const NativeWebRequestOperation& request) {
    // Only a dropped or stalled connection and a 5xx answer may mend by
    // themselves. A 4xx answer or a body we refused comes back the same
    // from that server: the other URL gets its turn, but only a few.
    const auto result = request.RequestResult();
    const bool transient = result == engine::WebRequestResult::ConnectionError ||
                           (result == engine::WebRequestResult::ProtocolError && request.HttpCode() >= 500);
    if (!transient) ++_refusedAttempts;
    if (_failedTryAgain <= 0 || _refusedAttempts >= MaxRefusedAttempts || _tryAgainCount >= MaxTryAgain) {
        QelLogger::Error(request.Error());
        return false;
    }
    QelLogger::Warning("Failed download : " + request.URL() + " Try again !");
    return true;
}

bool LoadWebAssetBundleOperation::TryAgainElapsed() {
    _tryAgainTimer += engine::Time::UnscaledDeltaTime();
    if (_tryAgainTimer <= 1.0f) return false;
    SetProgress(0.0f);
    DownloadProgress = 0.0f;
    DownloadedBytes = 0;
    _tryAgainTimer = 0.0f;
    _failedTryAgain -= 1;
    ++_tryAgainCount;
    return true;
}

void LoadWebAssetBundleOperation::Fail(std::string error) {
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

}  // namespace qel
