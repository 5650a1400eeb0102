/*
 * Simulates a download by counting bytes up to the bundle's size, one step per update, and then
 * reports success. Speed and frame time decide the step, and the bundle's file size decides the
 * end. A synchronous wait cannot advance the count and ends the operation as failed instead.
 */
#include "core/web/NativeVirtualBundleRequestOperation.h"

#include "engine/runtime/Time.h"

#include <algorithm>

namespace qel {

NativeVirtualBundleRequestOperation::NativeVirtualBundleRequestOperation(const PackageBundle& packageBundle,
                                                                         int32_t downloadSpeed, std::string url)
    : NativeWebRequestOperation(std::move(url)), _bundle(packageBundle), _downloadSpeed(downloadSpeed) {}

void NativeVirtualBundleRequestOperation::InternalStart() { _steps = ESteps::Download; }

void NativeVirtualBundleRequestOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::Download: {
            // Computed before this update's bytes are added, so the report lags one step. With
            // size 100, speed 100 and frames of 0.25 s the count runs 25, 50, 75, 100 while
            // progress reads 0, 0.25, 0.5, 1.
            const float progress =
                _downloadedBytes >= 1 && _bundle.FileSize > 0
                    ? static_cast<float>(static_cast<double>(_downloadedBytes) / static_cast<double>(_bundle.FileSize))
                    : 0.0f;
            // Clamped before the cast: a long frame must not overflow the count.
            const double bytes =
                std::clamp(static_cast<double>(_downloadSpeed) * static_cast<double>(engine::Time::DeltaTime()), 0.0,
                           static_cast<double>(std::max<int64_t>(_bundle.FileSize, 1)));
            // The cast drops the fraction and nothing carries it over: 2.5 bytes count as 2 in
            // every such frame.
            const auto step = static_cast<int64_t>(bytes);
            // At least one byte: a zero speed or time scale must not stall the transfer forever.
            _downloadedBytes += std::max<int64_t>(step, 1);
            SetProgress(progress);
            _downloadProgress = progress;
            if (_downloadedBytes >= _bundle.FileSize) {
                // Takes back any overshoot. For a size of 0 the first update counts one byte,
                // finishes, and returns the count to 0.
                _downloadedBytes = _bundle.FileSize;
                SetProgress(1.0f);
                _downloadProgress = 1.0f;
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Succeeded);
            }
            return;
        }
    }
}

void NativeVirtualBundleRequestOperation::InternalWaitForAsyncComplete() {
    // A finished operation keeps its status; one that is still running, or was not started, fails
    // here.
    if (_steps == ESteps::Done) return;
    _steps = ESteps::Done;
    SetStatus(EOperationStatus::Failed);
    SetError("Try load bundle " + _bundle.BundleName + " from remote !");
}

}  // namespace qel
