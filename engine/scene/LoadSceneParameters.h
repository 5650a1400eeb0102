#pragma once
// How a scene load places the scene: alone (the other scenes are unloaded
// when it activates) or beside the loaded ones. A plain value.

#include <cstdint>

namespace qel::engine {

enum class LoadSceneMode : int32_t { Single = 0, Additive = 1 };

struct LoadSceneParameters {
    LoadSceneMode loadSceneMode = LoadSceneMode::Single;

    LoadSceneParameters() = default;
    explicit LoadSceneParameters(LoadSceneMode mode) : loadSceneMode(mode) {}
};

}  // namespace qel::engine
