#pragma once
// The per-frame driver: a component on the persistent "[QelAssets]" object
// whose only job is to call QelAssets::Update once per frame.

#include "engine/runtime/Object.h"

#include <cstdint>

namespace qel {

class QelAssetsDriver : public engine::Component {
public:
    static inline int32_t LatestUpdateFrame = 0;  // written by DebugCheckDuplicateDriver

    void Update() override;
    void DebugCheckDuplicateDriver();
};

}  // namespace qel
