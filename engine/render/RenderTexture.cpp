#include "engine/render/RenderTexture.h"

#include <algorithm>
#include <stdexcept>

namespace qel::engine {

namespace {

bool ValidDepth(int32_t bits) { return bits == 0 || bits == 16 || bits == 24 || bits == 32; }
bool ValidSamples(int32_t samples) { return samples == 1 || samples == 2 || samples == 4 || samples == 8; }

const RenderTextureDescriptor& Checked(const RenderTextureDescriptor& d) {
    if (d.width < 1 || d.height < 1 || d.width > RenderTextureDescriptor::kMaxSize ||
        d.height > RenderTextureDescriptor::kMaxSize)
        throw std::invalid_argument("render texture width and height must be between 1 and 8192");
    if (!ValidDepth(d.depthBufferBits))
        throw std::invalid_argument("render texture depth must be 0, 16, 24 or 32 bits");
    if (!ValidSamples(d.msaaSamples)) throw std::invalid_argument("render texture samples must be 1, 2, 4 or 8");
    return d;
}

}  // namespace

RenderTexture::RenderTexture(const RenderTextureDescriptor& descriptor, std::string name)
    : Object(std::move(name)),
      _descriptor(Checked(descriptor)),
      _pixels(static_cast<size_t>(descriptor.width) * static_cast<size_t>(descriptor.height)) {}

size_t RenderTexture::Index(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= _descriptor.width || y >= _descriptor.height)
        throw std::out_of_range("pixel outside the render texture");
    return static_cast<size_t>(y) * static_cast<size_t>(_descriptor.width) + static_cast<size_t>(x);
}

Color32 RenderTexture::GetPixel(int32_t x, int32_t y) const { return _pixels[Index(x, y)]; }

void RenderTexture::SetPixel(int32_t x, int32_t y, Color32 colour) { _pixels[Index(x, y)] = colour; }

void RenderTexture::Fill(Color32 colour) { std::fill(_pixels.begin(), _pixels.end(), colour); }

}  // namespace qel::engine
