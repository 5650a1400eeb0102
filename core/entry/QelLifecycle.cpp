#include "core/entry/QelLifecycle.h"

#include "core/entry/QelAssets.h"
#include "core/entry/QelAssetsDriver.h"
#include "core/operations/OperationSystem.h"
#include "core/utility/QelAssetSettingsData.h"
#include "core/utility/QelLogger.h"
#include "core/web/FailedRequestCounter.h"
#include "core/web/WebRequestUtility.h"
#include "engine/runtime/Lifecycle.h"

namespace qel {

namespace {
void ShutdownCore() {
    QelAssets::Destroy();
    OperationSystem::DestroyAll();
    WebRequestUtility::Reset();
    FailedRequestCounter::Reset();
    QelAssetSettingsData::Reset();
    QelLogger::SetLogger(nullptr);
}
}  // namespace

void QelLifecycle::Shutdown() {
    ShutdownCore();
    engine::Lifecycle::Shutdown();
}

void QelLifecycle::ResetForTests() {
    // A layer above core with process-wide state adds its reset line here, first.
    ShutdownCore();
    QelAssets::ResetPackagesForTests();
    QelAssetsDriver::LatestUpdateFrame = 0;
    engine::Lifecycle::ResetForTests();
}

}  // namespace qel
