/*
 * Renders one or two tiny cameras through a ScriptableRenderer and compares what a probe pass
 * reads from "_GrabTexture" with an image worked out on the CPU. A CameraSpec feeds both sides:
 * MakeCamera turns it into a real camera, OpaqueImage into the expected pixels. The probe stores
 * its readings as Sightings while the cameras render, and the test checks them afterwards. The
 * grab's static slot, the global texture and the two pools are shared by all features and passes,
 * so the fixture's TearDown checks after each test that nothing stays held. Some tests skip the
 * renderer and call the pass's hooks themselves, to reach states a normal frame does not leave
 * behind.
 */
#include "engine/render/CommandBufferPool.h"
#include "engine/render/GlobalTextures.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexturePool.h"
#include "engine/render/ScriptableRenderer.h"
#include "engine/runtime/Lifecycle.h"
#include "render/GrabScreenFeature.h"
#include "tests/support/EngineFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qel::test {
namespace {

using engine::Camera;
using engine::Color32;
using engine::CommandBuffer;
using engine::CommandBufferPool;
using engine::DrawRect;
using engine::GlobalTextures;
using engine::GraphicsFormat;
using engine::LogType;
using engine::RenderingData;
using engine::RenderTexture;
using engine::RenderTextureDescriptor;
using engine::RenderTexturePool;
using engine::ScriptableRenderContext;
using engine::ScriptableRenderer;
using engine::ScriptableRendererData;
using engine::ScriptableRendererFeature;
using engine::ScriptableRenderPass;

// What the probe found under "_GrabTexture" while a camera rendered.
struct Sighting {
    std::string camera;
    RenderTextureDescriptor descriptor;
    // Empty when no global was set, which is how a test tells "nothing published" from a wrong
    // image.
    std::vector<Color32> pixels;
    bool isGrabbedTexture = false;  // the global is the feature's static copy
    // Textures out of the pool at the moment the probe ran, not after the frame.
    size_t texturesOut = 0;
};

// Row by row from y = 0, so in a texture 6 wide the pixel (2, 1) lands at index 8. The vector
// carries no shape: 6x4 and 4x6 both give 24 entries, so size has to be compared through the
// descriptor.
std::vector<Color32> Pixels(const RenderTexture& texture) {
    std::vector<Color32> out;
    for (int32_t y = 0; y < texture.Height(); ++y)
        for (int32_t x = 0; x < texture.Width(); ++x) out.push_back(texture.GetPixel(x, y));
    return out;
}

// Reads the global grab texture, as a distortion material of the same camera would.
class ProbePass : public ScriptableRenderPass {
public:
    explicit ProbePass(int32_t evt) { renderPassEvent = evt; }
    void Execute(ScriptableRenderContext&, const RenderingData& data) override {
        // Looked up on each run, since the global changes from camera to camera and between events
        // of one camera.
        auto grab = GlobalTextures::Get("_GrabTexture");
        // A missing global is recorded too, so the number of sightings equals the number of times
        // the pass ran and the indexes stay in step with the cameras.
        if (!grab) {
            sightings.push_back({data.cameraData.camera->Name(), {}, {}, false, RenderTexturePool::CountOut()});
            return;
        }
        // The pixels are copied out here because the texture goes back to the pool after the
        // camera and may then hold another camera's image.
        sightings.push_back({data.cameraData.camera->Name(), grab->Descriptor(), Pixels(*grab),
                             grab == GrabScreenFeature::GrabbedTexture(), RenderTexturePool::CountOut()});
    }
    // Grows over all cameras and all RenderCameras calls and is not cleared, in the order the pass
    // ran.
    std::vector<Sighting> sightings;
};

class ProbeFeature : public ScriptableRendererFeature {
public:
    explicit ProbeFeature(int32_t evt) : pass(evt) {}
    void Create() override {}
    // Hands out the address of a member, so the feature must outlive the render. One pass object
    // serves every camera, which is what collects their sightings in one list.
    void AddRenderPasses(ScriptableRenderer& renderer, const RenderingData&) override { renderer.EnqueuePass(&pass); }
    ProbePass pass;
};

// The single source for a camera and for its expected image; a changed rectangle moves both
// together.
struct CameraSpec {
    std::string name;
    RenderTextureDescriptor descriptor;
    Color32 background;
    std::vector<DrawRect> opaque;
    std::vector<DrawRect> transparent;
};

std::unique_ptr<Camera> MakeCamera(const CameraSpec& spec) {
    // Each camera owns a separate target, so a test can still read the final image from it after
    // the render.
    auto camera = std::make_unique<Camera>(spec.name, std::make_shared<RenderTexture>(spec.descriptor));
    camera->backgroundColor = spec.background;
    camera->opaqueGeometry = spec.opaque;
    camera->transparentGeometry = spec.transparent;
    return camera;
}

// What the pipeline hands a pass for the camera.
RenderingData DataFor(Camera& camera) {
    // Keeps a plain pointer to the camera, which must outlive the result. The descriptor is held
    // by the data, so a test can alter it without touching the camera's target.
    RenderingData data;
    data.cameraData.camera = &camera;
    data.cameraData.cameraTargetDescriptor = camera.TargetDescriptor();
    return data;
}

// The background with the opaque rectangles on it: what is on screen right after the opaque geometry.
std::vector<Color32> OpaqueImage(const CameraSpec& spec) {
    // Later rectangles overwrite earlier ones without blending. For kFirst this gives red in
    // columns 0 to 2 and the background in columns 3 to 5; the transparent list is left out on
    // purpose.
    RenderTexture expected(spec.descriptor);
    expected.Fill(spec.background);
    for (const auto& r : spec.opaque)
        for (int32_t y = r.y; y < r.y + r.height; ++y)
            for (int32_t x = r.x; x < r.x + r.width; ++x) expected.SetPixel(x, y, r.colour);
    return Pixels(expected);
}

RenderTextureDescriptor Descriptor(int32_t w, int32_t h, GraphicsFormat format, int32_t depth, int32_t samples) {
    RenderTextureDescriptor d;
    d.width = w;
    d.height = h;
    d.graphicsFormat = format;
    d.depthBufferBits = depth;
    d.msaaSamples = samples;
    return d;
}

// Two cameras of different shapes; each has pixels only opaque geometry covers, pixels only transparent
// geometry covers and pixels where transparent lies over opaque.
const CameraSpec kFirst{"first",
                        Descriptor(6, 4, GraphicsFormat::R8G8B8A8_UNorm, 24, 4),
                        {0, 0, 0, 255},
                        {{0, 0, 3, 4, {255, 0, 0, 255}}},
                        {{2, 0, 4, 4, {0, 0, 255, 128}}}};
// Here rows 0 and 1 are transparent only, row 2 is both, rows 3 and 4 are opaque only. In kFirst
// the split runs by column: 0 and 1 opaque only, 2 both, 3 to 5 transparent only.
const CameraSpec kSecond{"second",
                         Descriptor(3, 5, GraphicsFormat::B8G8R8A8_UNorm, 16, 1),
                         {10, 20, 30, 255},
                         {{0, 2, 3, 3, {0, 255, 0, 255}}},
                         {{0, 0, 3, 3, {255, 255, 0, 200}}}};

class GrabScreenFeatureTests : public EngineFixture {
protected:
    // Runs after every test, so a test that logs any warning or leaves something out of a pool
    // fails here even if its own checks pass. The base teardown comes last, so the checks see the
    // state as the test left it.
    void TearDown() override {
        EXPECT_EQ(GrabScreenFeature::GrabbedTexture(), nullptr) << "the static copy must be clear after the frame";
        EXPECT_EQ(RenderTexturePool::CountOut(), 0u) << "every temporary texture must be back in the pool";
        EXPECT_EQ(CommandBufferPool::CountOut(), 0u) << "every command buffer must be back in the pool";
        EXPECT_EQ(Log().Count(LogType::Warning), 0u) << "no texture or buffer may be given back twice";
        EngineFixture::TearDown();
    }
};

TEST_F(GrabScreenFeatureTests, ProbeAfterTheGrabSeesItsCameraOpaqueImageOnly) {
    auto grab = std::make_shared<GrabScreenFeature>();
    // This event lies after the grab and before the transparent stage, so the probe reads the copy
    // while the target still lacks transparent geometry.
    auto probe = std::make_shared<ProbeFeature>(engine::RenderPassEvent::BeforeRenderingTransparents);
    auto asset = std::make_shared<ScriptableRendererData>();
    asset->AddFeature(grab);
    asset->AddFeature(probe);
    auto first = MakeCamera(kFirst);
    auto second = MakeCamera(kSecond);
    ScriptableRenderer(asset).RenderCameras({first.get(), second.get()});

    const auto& seen = probe->pass.sightings;
    // Stops the test on a wrong count, since the loop below indexes both entries.
    ASSERT_EQ(seen.size(), 2u);
    const CameraSpec* specs[] = {&kFirst, &kSecond};
    const Camera* cameras[] = {first.get(), second.get()};
    for (size_t i = 0; i < 2; ++i) {
        const CameraSpec& spec = *specs[i];
        SCOPED_TRACE(spec.name);
        EXPECT_EQ(seen[i].camera, spec.name);
        EXPECT_TRUE(seen[i].isGrabbedTexture) << "the global and the static accessor must be the same copy";
        EXPECT_EQ(seen[i].texturesOut, 1u) << "one temporary texture per camera while it renders";
        // For kFirst, a target with 24 depth bits and 4 samples must give a 6x4 copy with 0 depth
        // bits and 1 sample.
        EXPECT_EQ(seen[i].descriptor,
                  Descriptor(spec.descriptor.width, spec.descriptor.height, spec.descriptor.graphicsFormat, 0, 1))
            << "the copy takes the target's size and format, no depth, and not its sample count";
        EXPECT_EQ(seen[i].pixels, OpaqueImage(spec))
            << "the copy must hold this camera's opaque geometry and none of its transparent geometry";
        // Also keeps the pixel check above meaningful: if the transparent stage drew nothing, a
        // grab taken too late would look right as well.
        EXPECT_NE(Pixels(*cameras[i]->TargetTexture()), OpaqueImage(spec))
            << "the transparent geometry must still be drawn into the target after the grab";
    }
}

TEST_F(GrabScreenFeatureTests, EventValueComesFromTheAssetOrTheConstructor) {
    struct Row {
        // Empty means AddFeature is called without an event, so the constructor's value stands.
        std::optional<int32_t> stored;
        bool seesOpaque;
        const char* what;
    };
    const Row rows[] = {
        {std::nullopt, true, "nothing stored: the pass runs at 300, right after the opaque geometry"},
        {engine::RenderPassEvent::BeforeRenderingOpaques, false, "a stored 200 grabs before the opaque stage"},
    };
    EXPECT_EQ(GrabScreenFeature().renderPassEvent, 300);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto grab = std::make_shared<GrabScreenFeature>();
        // One step after the default 300, so the probe follows the grab in both rows and only the
        // grab's own place differs.
        auto probe = std::make_shared<ProbeFeature>(301);
        auto asset = std::make_shared<ScriptableRendererData>();
        if (row.stored) asset->AddFeature(grab, *row.stored);
        else asset->AddFeature(grab);
        asset->AddFeature(probe);
        auto camera = MakeCamera(kFirst);
        ScriptableRenderer(asset).RenderCameras({camera.get()});
        ASSERT_EQ(probe->pass.sightings.size(), 1u);
        const auto& pixels = probe->pass.sightings[0].pixels;
        // A grab at 200 finds the target cleared but not drawn on, so all 24 pixels are the
        // background.
        if (row.seesOpaque) EXPECT_EQ(pixels, OpaqueImage(kFirst));
        else EXPECT_EQ(pixels, std::vector<Color32>(6 * 4, kFirst.background));
    }
}

TEST_F(GrabScreenFeatureTests, TwoFeaturesShareTheSlotWithoutLeakingATexture) {
    // Each setup overwrites the one static slot; the texture in it must go back first (TearDown checks the counts).
    auto asset = std::make_shared<ScriptableRendererData>();
    asset->AddFeature(std::make_shared<GrabScreenFeature>());
    asset->AddFeature(std::make_shared<GrabScreenFeature>());
    // At 400 the probe runs after both grabs, when the second setup has already replaced the first
    // one's copy.
    auto probe = std::make_shared<ProbeFeature>(400);
    asset->AddFeature(probe);
    auto first = MakeCamera(kFirst);
    auto second = MakeCamera(kSecond);
    ScriptableRenderer renderer(asset);
    renderer.RenderCameras({first.get(), second.get()});
    // A second frame on the same renderer makes the sightings first, second, first, and shows that
    // the slot can be filled again after a cleanup.
    renderer.RenderCameras({first.get()});
    ASSERT_EQ(probe->pass.sightings.size(), 3u);
    EXPECT_EQ(probe->pass.sightings[1].pixels, OpaqueImage(kSecond));
    for (const auto& seen : probe->pass.sightings)
        EXPECT_EQ(seen.texturesOut, 1u) << seen.camera << ": the replaced copy must have gone back";
}

TEST_F(GrabScreenFeatureTests, HooksWithoutSetupDoNothing) {
    GrabScreenFeature::GrabScreenPass pass(300);
    CommandBuffer cmd("cleanup");
    // With no copy held, cleanup must record no command, not even one that resets the global.
    pass.OnCameraCleanup(cmd);
    EXPECT_TRUE(cmd.Commands().empty());

    auto camera = MakeCamera(kFirst);
    // The data is complete, so the missing copy is the only reason for Execute to publish nothing.
    auto data = DataFor(*camera);
    ScriptableRenderContext context;
    pass.Execute(context, data);
    EXPECT_EQ(GlobalTextures::Get("_GrabTexture"), nullptr) << "nothing to publish without a copy";
}

TEST_F(GrabScreenFeatureTests, TheGlobalIsWithdrawnWhenTheCopyGoesBack) {
    // Both cameras have one shape, so the second camera's setup gets the first camera's copy back from the pool.
    CameraSpec other = kFirst;
    other.name = "other";
    // Only the background tells the two images apart: columns 3 to 5 differ, the red columns 0 to
    // 2 are the same.
    other.background = {0, 0, 99, 255};
    auto grab = std::make_shared<GrabScreenFeature>();
    // Two probes bracket the grab: this one runs before it in each camera, the late one after it.
    auto early = std::make_shared<ProbeFeature>(engine::RenderPassEvent::BeforeRenderingOpaques);
    auto late = std::make_shared<ProbeFeature>(engine::RenderPassEvent::BeforeRenderingTransparents);
    auto asset = std::make_shared<ScriptableRendererData>();
    asset->AddFeature(grab);
    asset->AddFeature(early);
    asset->AddFeature(late);
    auto first = MakeCamera(kFirst);
    auto second = MakeCamera(other);
    ScriptableRenderer(asset).RenderCameras({first.get(), second.get()});

    ASSERT_EQ(early->pass.sightings.size(), 2u);
    // Empty pixels mean the global was unset. For the second camera that holds only if the first
    // camera's cleanup withdrew it.
    for (const auto& seen : early->pass.sightings)
        EXPECT_TRUE(seen.pixels.empty()) << seen.camera << ": before its grab a camera must not read a copy that "
                                         << "went back to the pool (here: the first camera's image)";
    ASSERT_EQ(late->pass.sightings.size(), 2u);
    EXPECT_EQ(late->pass.sightings[1].pixels, OpaqueImage(other)) << "after its grab the camera reads its own copy";
}

TEST_F(GrabScreenFeatureTests, EngineShutdownEmptiesAHeldSlot) {
    // A camera whose cleanup never ran leaves the slot held when the engine shuts down and forgets its pool.
    GrabScreenFeature::GrabScreenPass pass(300);
    auto camera = MakeCamera(kFirst);
    auto data = DataFor(*camera);
    CommandBuffer cmd("setup");
    // Called directly and with no matching OnCameraCleanup, so the slot stays filled.
    pass.OnCameraSetup(cmd, data);
    ASSERT_NE(GrabScreenFeature::GrabbedTexture(), nullptr);

    engine::Lifecycle::Shutdown();
    EXPECT_EQ(GrabScreenFeature::GrabbedTexture(), nullptr)
        << "the slot must not keep a texture the pool no longer knows into the next run";

    // A fresh feature then runs a whole frame, whose setup and cleanup both work on the slot the
    // shutdown had to empty.
    auto asset = std::make_shared<ScriptableRendererData>();
    asset->AddFeature(std::make_shared<GrabScreenFeature>());
    ScriptableRenderer(asset).RenderCameras({camera.get()});  // TearDown: no warning of a texture not out
}

TEST_F(GrabScreenFeatureTests, AFailedSetupLeavesNoReleasedTextureInTheSlot) {
    GrabScreenFeature::GrabScreenPass pass(300);
    auto camera = MakeCamera(kFirst);
    auto data = DataFor(*camera);
    CommandBuffer cmd("setup");
    pass.OnCameraSetup(cmd, data);
    // The first setup filled the slot; a zero width now makes the second one throw while it
    // replaces that copy. By then the old texture must have left the slot and gone back to the
    // pool, exactly once.
    data.cameraData.cameraTargetDescriptor.width = 0;
    EXPECT_THROW(pass.OnCameraSetup(cmd, data), std::invalid_argument);
    EXPECT_EQ(GrabScreenFeature::GrabbedTexture(), nullptr)
        << "the slot must not offer a texture that is back in the pool and may be handed to another caller";
    pass.OnCameraCleanup(cmd);  // TearDown: no warning of a texture given back twice
}

TEST_F(GrabScreenFeatureTests, DistortionMaterialChangesNothing) {
    std::vector<std::vector<Color32>> images;
    // The first round has no material at all, the second a real one; everything else is built
    // anew, so the material is the only difference.
    for (auto material : {std::shared_ptr<engine::Material>{}, std::make_shared<engine::Material>("Distortion")}) {
        auto grab = std::make_shared<GrabScreenFeature>();
        grab->particleDistortionMaterial = material;
        auto probe = std::make_shared<ProbeFeature>(400);
        auto asset = std::make_shared<ScriptableRendererData>();
        asset->AddFeature(grab);
        asset->AddFeature(probe);
        auto camera = MakeCamera(kFirst);
        ScriptableRenderer(asset).RenderCameras({camera.get()});
        ASSERT_EQ(probe->pass.sightings.size(), 1u);
        images.push_back(probe->pass.sightings[0].pixels);
    }
    EXPECT_EQ(images[0], OpaqueImage(kFirst)) << "an empty material must not stop the grab";
    // Together with the check above, this shows that the image grabbed with a material is the
    // opaque one too.
    EXPECT_EQ(images[0], images[1]);
}

}  // namespace
}  // namespace qel::test
