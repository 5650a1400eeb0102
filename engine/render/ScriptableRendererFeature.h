#pragma once
// The renderer-feature base: an extension that a renderer asset lists. The
// renderer calls Create once when it sets the feature up (after the asset's
// stored settings are applied) and AddRenderPasses for every camera it
// renders, where the feature enqueues the passes it owns. An inactive
// feature is skipped. Main thread only.

#include "engine/render/ScriptableRenderPass.h"

namespace qel::engine {

class ScriptableRenderer;

class ScriptableRendererFeature {
public:
    virtual ~ScriptableRendererFeature() = default;

    virtual void Create() = 0;
    virtual void AddRenderPasses(ScriptableRenderer& renderer, const RenderingData& renderingData) = 0;

    bool IsActive() const { return _active; }
    void SetActive(bool active) { _active = active; }

private:
    bool _active = true;  // written by SetActive
};

}  // namespace qel::engine
