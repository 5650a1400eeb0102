#pragma once
// The renderer asset: the features a renderer sets up, in order, each with
// the settings the asset stores for it. A stored event value is written to
// the feature's public `renderPassEvent` before its Create; without one the
// feature keeps its constructor's value. Features are shared with whoever
// made them. Main thread only.

#include "engine/render/ScriptableRendererFeature.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace qel::engine {

class ScriptableRendererData {
public:
    struct Entry {
        std::shared_ptr<ScriptableRendererFeature> feature;
        std::function<void()> applyStoredSettings;  // empty when nothing is stored
    };

    // Throws std::invalid_argument on a null feature.
    void AddFeature(std::shared_ptr<ScriptableRendererFeature> feature) { Add(std::move(feature), {}); }

    template <typename Feature>
    requires requires(Feature& f) { f.renderPassEvent = int32_t{}; }
    void AddFeature(std::shared_ptr<Feature> feature, int32_t storedRenderPassEvent) {
        Feature* raw = feature.get();  // the entry holds the feature, so the setter never outlives it
        Add(std::move(feature), [raw, storedRenderPassEvent] { raw->renderPassEvent = storedRenderPassEvent; });
    }

    const std::vector<Entry>& Features() const { return _features; }

private:
    void Add(std::shared_ptr<ScriptableRendererFeature> feature, std::function<void()> apply) {
        if (!feature) throw std::invalid_argument("a renderer asset cannot list a null feature");
        _features.push_back(Entry{std::move(feature), std::move(apply)});
    }

    std::vector<Entry> _features;  // in listing order
};

}  // namespace qel::engine
