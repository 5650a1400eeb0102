/*
 * Tears state down from the top layer to the engine: registered resets, the core, then the engine
 * itself. The test path adds the package registry and the driver's frame mark.
 */
#include "core/entry/QelLifecycle.h"

#include "core/diagnostics/RemoteEditorConnection.h"
#include "core/diagnostics/RemotePlayerConnection.h"
#include "core/entry/QelAssets.h"
#include "core/entry/QelAssetsDriver.h"
#include "core/entry/RuntimeDebuggerHandler.h"
#include "core/operations/OperationSystem.h"
#include "core/utility/QelAssetSettingsData.h"
#include "core/utility/QelLogger.h"
#include "core/web/FailedRequestCounter.h"
#include "core/web/WebRequestUtility.h"
#include "engine/runtime/Lifecycle.h"

#include <algorithm>
#include <vector>

namespace qel {

namespace {
std::vector<void (*)()>& LayerResets() {
    static std::vector<void (*)()> resets;
    return resets;
}

void ShutdownCore() {
    // Newest layer first: it sits on top of the ones registered before it.
    const auto resets = LayerResets();
    // The list is a copy, so a reset that calls AddLayerReset cannot invalidate these iterators.
    // Registered A, B runs as B, A.
    for (auto it = resets.rbegin(); it != resets.rend(); ++it) (*it)();
    QelAssets::Destroy();
    OperationSystem::DestroyAll();
    RuntimeDebuggerHandler::Reset();
    RemoteEditorConnection::Instance().Initialize();
    RemotePlayerConnection::Instance().Initialize();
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
    ShutdownCore();
    QelAssets::ResetPackagesForTests();
    // Otherwise a test that reaches the old frame number could trigger the duplicate warning.
    QelAssetsDriver::LatestUpdateFrame = 0;
    engine::Lifecycle::ResetForTests();
}

void QelLifecycle::AddLayerReset(void (*reset)()) {
    auto& resets = LayerResets();
    // Null is ignored, and a repeated function keeps its first position.
    if (reset && std::find(resets.begin(), resets.end(), reset) == resets.end()) resets.push_back(reset);
}

}  // namespace qel
