#pragma once
// A camera of the CPU render pipeline: a colour target and the geometry it
// draws, as flat rectangles. Opaque rectangles overwrite the target;
// transparent ones are blended over it by their alpha. The renderer clears
// the target to the background colour when the camera begins. The caller
// owns cameras and keeps them alive while they render. Main thread only.

#include "engine/render/RenderTexture.h"

#include <memory>
#include <string>
#include <vector>

namespace qel::engine {

// A rectangle in target pixels; the part outside the target is not drawn.
struct DrawRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    Color32 colour;
};

class Camera {
public:
    // Throws std::invalid_argument on a null target.
    Camera(std::string name, std::shared_ptr<RenderTexture> targetTexture);

    const std::string& Name() const { return _name; }
    const std::shared_ptr<RenderTexture>& TargetTexture() const { return _targetTexture; }
    const RenderTextureDescriptor& TargetDescriptor() const { return _targetTexture->Descriptor(); }

    // --- What it draws (written by the owner) ---
    Color32 backgroundColor{0, 0, 0, 255};
    std::vector<DrawRect> opaqueGeometry;
    std::vector<DrawRect> transparentGeometry;

private:
    std::string _name;
    std::shared_ptr<RenderTexture> _targetTexture;  // shared with the owner; never null
};

}  // namespace qel::engine
