/*
 * Hands each engine update to QelAssets, and warns when the duplicate check runs twice within one
 * frame.
 */
#include "core/entry/QelAssetsDriver.h"

#include "core/entry/QelAssets.h"
#include "core/utility/QelLogger.h"
#include "engine/runtime/Time.h"

namespace qel {

void QelAssetsDriver::Update() { QelAssets::Update(); }

void QelAssetsDriver::DebugCheckDuplicateDriver() {
    const int32_t frame = engine::Time::FrameCount();
    // While it is 0, nothing warns; 57 after 57 warns, 58 does not.
    if (LatestUpdateFrame > 0 && LatestUpdateFrame == frame) {
        QelLogger::Warning(
            "There are two QelAssetsDriver in the scene. Please ensure there is always exactly one driver in the "
            "scene.");
    }
    LatestUpdateFrame = frame;
}

}  // namespace qel
