/*
 * Checks the two pools that lend out temporary render textures and command buffers. Objects are
 * taken, released and taken again, and pointer comparison shows whether the pool reused one or
 * made another. The pools are reached through static calls, so their state is shared, and the
 * exact CountOut values hold only if nothing is out when a test starts. Refused releases are seen
 * through the fixture's log.
 */
#include "engine/render/CommandBufferPool.h"
#include "engine/render/RenderTexturePool.h"
#include "tests/support/EngineFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace qel::test {
namespace {

using engine::CommandBufferPool;
using engine::GraphicsFormat;
using engine::LogType;
using engine::RenderTexturePool;

class RenderPoolTests : public EngineFixture {};

TEST_F(RenderPoolTests, TemporaryTexturesAreCountedAndReusedByShape) {
    auto a = RenderTexturePool::GetTemporary(8, 4, 0, GraphicsFormat::R8G8B8A8_UNorm);
    // Differs from the first request in depth alone, so the later reuse check also shows that
    // depth is part of the shape: both textures have the same size and format.
    auto b = RenderTexturePool::GetTemporary(8, 4, 24, GraphicsFormat::R8G8B8A8_UNorm);
    ASSERT_NE(a, b);
    EXPECT_EQ(a->Descriptor().depthBufferBits, 0);
    EXPECT_EQ(b->Descriptor().depthBufferBits, 24) << "the asked depth must reach the texture";
    EXPECT_EQ(a->Descriptor().msaaSamples, 1) << "temporary textures are single-sampled";
    EXPECT_EQ(RenderTexturePool::CountOut(), 2u);

    RenderTexturePool::ReleaseTemporary(a);
    EXPECT_EQ(RenderTexturePool::CountOut(), 1u);
    // The returned pointer need not be stored: it equals a, which is what the next release hands
    // back.
    EXPECT_EQ(RenderTexturePool::GetTemporary(8, 4, 0, GraphicsFormat::R8G8B8A8_UNorm), a)
        << "a released texture of the same shape must be handed out again";

    RenderTexturePool::ReleaseTemporary(a);
    // At this point a is free and matches in size and depth, so only the format can rule it out.
    auto other = RenderTexturePool::GetTemporary(8, 4, 0, GraphicsFormat::B8G8R8A8_UNorm);
    EXPECT_NE(other, a) << "a texture of another format must not be reused";
    EXPECT_EQ(other->Descriptor().graphicsFormat, GraphicsFormat::B8G8R8A8_UNorm);
}

TEST_F(RenderPoolTests, TemporaryReleasedTwiceIsHandedOutOnce) {
    auto a = RenderTexturePool::GetTemporary(2, 2, 0, GraphicsFormat::R8G8B8A8_UNorm);
    RenderTexturePool::ReleaseTemporary(a);
    RenderTexturePool::ReleaseTemporary(a);
    // Releasing null must be silent: the single warning expected below belongs to the second
    // release of a.
    RenderTexturePool::ReleaseTemporary(nullptr);
    EXPECT_EQ(RenderTexturePool::CountOut(), 0u);
    EXPECT_EQ(Log().Count(LogType::Warning), 1u) << "the second release must be refused with a warning";
    // Both requests stay out together. Had the double release put a on the free list twice, each
    // would receive it.
    auto first = RenderTexturePool::GetTemporary(2, 2, 0, GraphicsFormat::R8G8B8A8_UNorm);
    auto second = RenderTexturePool::GetTemporary(2, 2, 0, GraphicsFormat::R8G8B8A8_UNorm);
    EXPECT_NE(first, second) << "a double release must not give one texture to two callers";
}

TEST_F(RenderPoolTests, TexturesKeptForReuseAreBounded) {
    std::vector<std::shared_ptr<engine::RenderTexture>> textures;
    // All textures are held before the first release. Releasing inside the loop would let each
    // request reuse the previous texture, and the free list would never reach its bound.
    for (size_t i = 0; i < RenderTexturePool::kMaxFree + 4; ++i)
        textures.push_back(RenderTexturePool::GetTemporary(2, 2, 0, GraphicsFormat::R8G8B8A8_UNorm));
    for (const auto& texture : textures) RenderTexturePool::ReleaseTemporary(texture);
    EXPECT_EQ(RenderTexturePool::CountOut(), 0u);
    EXPECT_EQ(RenderTexturePool::CountFree(), RenderTexturePool::kMaxFree)
        << "a burst of releases must not keep every texture alive for reuse";
}

TEST_F(RenderPoolTests, TemporaryWithABadShapeThrows) {
    struct Row {
        int32_t width, height, depth;
        const char* what;
    };
    // Each row breaks one argument and keeps the others valid, so a missing throw points to the
    // check that failed.
    const Row rows[] = {
        {0, 4, 0, "zero width"},
        {4, -1, 0, "negative height"},
        {8193, 4, 0, "width past the bound: would allocate without limit"},
        {4, 4, 8, "depth that no target has"},
    };
    for (const auto& row : rows)
        EXPECT_THROW(RenderTexturePool::GetTemporary(row.width, row.height, row.depth, GraphicsFormat::R8G8B8A8_UNorm),
                     std::invalid_argument)
            << row.what;
    EXPECT_EQ(RenderTexturePool::CountOut(), 0u) << "a refused request must not count as out";
}

TEST_F(RenderPoolTests, CommandBuffersComeBackEmptyAndNamed) {
    auto cmd = CommandBufferPool::Get("First");
    EXPECT_EQ(cmd->Name(), "First");
    // Leaves a command behind on purpose, so that a buffer reused without being emptied is noticed
    // below.
    cmd->SetGlobalTexture("_X", nullptr);
    EXPECT_EQ(CommandBufferPool::CountOut(), 1u);
    CommandBufferPool::Release(cmd);
    EXPECT_EQ(CommandBufferPool::CountOut(), 0u);

    auto again = CommandBufferPool::Get("Second");
    EXPECT_EQ(again, cmd) << "a released buffer must be reused";
    EXPECT_EQ(again->Name(), "Second");
    EXPECT_TRUE(again->Commands().empty()) << "a reused buffer must not replay the last user's commands";

    // This is the same object as cmd, already released once and taken again, so the first release
    // here is valid and only the second is refused.
    CommandBufferPool::Release(again);
    CommandBufferPool::Release(again);
    EXPECT_EQ(CommandBufferPool::CountOut(), 0u);
    EXPECT_EQ(Log().Count(LogType::Warning), 1u) << "the second release must be refused with a warning";
    EXPECT_NE(CommandBufferPool::Get("a"), CommandBufferPool::Get("b"))
        << "a double release must not give one buffer to two callers";
}

}  // namespace
}  // namespace qel::test
