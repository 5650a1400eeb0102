/*
 * Constructs a camera, refusing a null target.
 */
#include "engine/render/Camera.h"

#include <stdexcept>

namespace qel::engine {

Camera::Camera(std::string name, std::shared_ptr<RenderTexture> targetTexture)
    : _name(std::move(name)), _targetTexture(std::move(targetTexture)) {
    // Tests the member because the parameter has already been moved from.
    if (!_targetTexture) throw std::invalid_argument("a camera needs a colour target");
}

}  // namespace qel::engine
