/*
 * Checks that recorded commands take effect only once a context executes them, and that a blit
 * samples the nearest source pixel. Source textures hold a gradient whose colours differ by
 * position, so a shifted row or column shows up as a wrong colour. Each test records into a
 * CommandBuffer, then reads back pixels, the GlobalTextures table or the buffer's own command
 * list.
 */
#include "engine/render/CommandBuffer.h"
#include "engine/render/GlobalTextures.h"
#include "engine/render/ScriptableRenderContext.h"
#include "tests/support/EngineFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace qel::test {
namespace {

using engine::Color32;
using engine::CommandBuffer;
using engine::GlobalTextures;
using engine::RenderTexture;
using engine::RenderTextureDescriptor;
using engine::ScriptableRenderContext;

std::shared_ptr<RenderTexture> MakeTexture(int32_t width, int32_t height) {
    RenderTextureDescriptor d;
    d.width = width;
    d.height = height;
    return std::make_shared<RenderTexture>(d);
}

// Each pixel distinct: red is x, green is y.
std::shared_ptr<RenderTexture> Gradient(int32_t width, int32_t height) {
    // The casts to uint8_t keep pixels distinct only while neither side exceeds 256; at x = 256
    // red would wrap to 0 again.
    auto t = MakeTexture(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            t->SetPixel(x, y, Color32{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7, 255});
    return t;
}

class BlitTests : public EngineFixture {};

TEST_F(BlitTests, CopiesTheWholeTargetWithNearestSampling) {
    struct Row {
        int32_t sw, sh, dw, dh;
        const char* what;
    };
    const Row rows[] = {
        {5, 3, 5, 3, "same size: pixel for pixel, no row or column shifted"},
        {2, 2, 4, 4, "upscale: each source pixel covers a 2x2 block"},
        {4, 6, 2, 3, "downscale: every second pixel, never past the source's edge"},
        {3, 1, 7, 2, "odd ratio: the last destination column still maps inside the source"},
    };
    for (const auto& row : rows) {
        auto source = Gradient(row.sw, row.sh);
        auto destination = MakeTexture(row.dw, row.dh);
        CommandBuffer cmd("copy");
        cmd.Blit(source, destination);
        ScriptableRenderContext context;
        context.ExecuteCommandBuffer(cmd);
        // Truncating integer division gives the expected source pixel. In the 3x1 to 7x2 row, x =
        // 6 maps to 6 * 3 / 7 = 2, the source's last column, and y = 1 maps to 1 * 1 / 2 = 0.
        for (int32_t y = 0; y < row.dh; ++y)
            for (int32_t x = 0; x < row.dw; ++x)
                ASSERT_EQ(destination->GetPixel(x, y), source->GetPixel(x * row.sw / row.dw, y * row.sh / row.dh))
                    << row.what << " at " << x << "," << y;
    }
}

TEST_F(BlitTests, CommandsRunOnlyWhenTheContextExecutesThem) {
    auto source = Gradient(2, 2);
    auto destination = MakeTexture(2, 2);
    CommandBuffer cmd("deferred");
    cmd.Blit(source, destination);
    cmd.SetGlobalTexture("_Copy", destination);
    // The source pixel here is {1, 1, 7, 255}, so a copy made too early would not match the
    // untouched value.
    EXPECT_EQ(destination->GetPixel(1, 1), Color32{}) << "recording must not draw";
    EXPECT_EQ(GlobalTextures::Get("_Copy"), nullptr) << "recording must not publish";

    ScriptableRenderContext context;
    context.ExecuteCommandBuffer(cmd);
    EXPECT_EQ(destination->GetPixel(1, 1), source->GetPixel(1, 1));
    EXPECT_EQ(GlobalTextures::Get("_Copy"), destination);
    EXPECT_EQ(cmd.Commands().size(), 2u) << "executing must leave the buffer to its owner";

    // A separate buffer is needed because the first still holds its publish command; running it
    // again would set the entry anew.
    CommandBuffer clear("clear");
    clear.SetGlobalTexture("_Copy", nullptr);
    context.ExecuteCommandBuffer(clear);
    EXPECT_EQ(GlobalTextures::Get("_Copy"), nullptr) << "a null global removes the entry";
}

TEST_F(BlitTests, ANullTextureIsRefusedWhenRecorded) {
    CommandBuffer cmd("bad");
    EXPECT_THROW(cmd.Blit(nullptr, MakeTexture(1, 1)), std::invalid_argument);
    EXPECT_THROW(cmd.Blit(MakeTexture(1, 1), nullptr), std::invalid_argument);
    // Both refused calls used this one buffer, so the check covers a null source and a null
    // destination.
    EXPECT_TRUE(cmd.Commands().empty()) << "a refused command must not be kept for execution";
}

}  // namespace
}  // namespace qel::test
