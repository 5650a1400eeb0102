/*
 * Drives a ScriptableRenderer with small fake features and passes and checks the order, error
 * handling and lifetime rules of a frame. Making the renderer calls Create on the asset's
 * features; RenderCameras then asks active features for passes per camera, runs the setups, mixes
 * Execute calls with the built-in opaque and transparent stages by event value, and finishes with
 * the cleanups. The recording fakes write to a Journal held by reference, so it must outlive them,
 * and tests compare its lines with the expected sequence. Pixels, the log and the command buffer
 * pool's count show effects the journal cannot.
 */
#include "engine/render/CommandBufferPool.h"
#include "engine/render/GlobalTextures.h"
#include "engine/render/RenderTexturePool.h"
#include "engine/render/ScriptableRenderer.h"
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
using engine::GlobalTextures;
using engine::LogType;
using engine::RenderingData;
using engine::RenderTexture;
using engine::RenderTextureDescriptor;
using engine::ScriptableRenderContext;
using engine::ScriptableRenderer;
using engine::ScriptableRendererData;
using engine::ScriptableRendererFeature;
using engine::ScriptableRenderPass;

// Background and opaque must differ, since the passes tell from these colours which stages have
// drawn.
constexpr Color32 kBackground{0, 0, 0, 255};
constexpr Color32 kOpaque{255, 0, 0, 255};
constexpr Color32 kTransparent{0, 0, 255, 128};

using Journal = std::vector<std::string>;

// A 2x1 camera: its left pixel is opaque geometry, its right one transparent.
std::unique_ptr<Camera> MakeCamera(const std::string& name) {
    RenderTextureDescriptor d;
    d.width = 2;
    d.height = 1;
    auto camera = std::make_unique<Camera>(name, std::make_shared<RenderTexture>(d));
    camera->backgroundColor = kBackground;
    camera->opaqueGeometry.push_back({0, 0, 1, 1, kOpaque});
    camera->transparentGeometry.push_back({1, 0, 1, 1, kTransparent});
    return camera;
}

// Writes each hook into the journal; Execute also notes which built-in stages had drawn ("O" opaque, "T" transparent).
class RecordingPass : public ScriptableRenderPass {
public:
    RecordingPass(std::string name, int32_t evt, Journal& journal) : _name(std::move(name)), _journal(journal) {
        // The event is a base class member, so it is assigned in the body rather than in the
        // initializer list.
        renderPassEvent = evt;
    }
    void OnCameraSetup(CommandBuffer&, const RenderingData& data) override {
        // Written before the throw, so a failing hook still leaves its line; Execute keeps the
        // same order.
        _journal.push_back("setup " + _name + " " + data.cameraData.camera->Name());
        if (throwInSetup) throw std::runtime_error("setup failed");
    }
    void Execute(ScriptableRenderContext&, const RenderingData& data) override {
        const auto& target = *data.cameraData.camera->TargetTexture();
        // The left pixel is compared with the exact opaque colour. The right one only has to
        // differ from the background, so the probe does not depend on how a half-transparent
        // colour is blended. Between the two stages this gives "O-". It also relies on the target
        // being cleared to the background before the first Execute, or "--" could not appear.
        const std::string stages = std::string(target.GetPixel(0, 0) == kOpaque ? "O" : "-") +
                                   (target.GetPixel(1, 0) == kBackground ? "-" : "T");
        _journal.push_back("execute " + _name + " " + data.cameraData.camera->Name() + " " + stages);
        if (throwInExecute) throw std::runtime_error("execute failed");
    }
    void OnCameraCleanup(CommandBuffer&) override { _journal.push_back("cleanup " + _name); }

    bool throwInSetup = false;
    bool throwInExecute = false;

private:
    std::string _name;
    Journal& _journal;
};

// Owns its passes and lends them to the renderer as raw pointers, so the feature must stay alive
// while a camera renders.
class RecordingFeature : public ScriptableRendererFeature {
public:
    explicit RecordingFeature(Journal& journal) : _journal(journal) {}
    RecordingPass& AddPass(const std::string& name, int32_t evt) {
        // Each pass has its own allocation, so the reference returned here and the pointers
        // already enqueued stay valid when the vector grows.
        _passes.push_back(std::make_unique<RecordingPass>(name, evt, _journal));
        return *_passes.back();
    }
    // Notes the event value as it is at this moment, which lets a test see whether a stored
    // setting was applied before or after Create.
    void Create() override { _journal.push_back("create " + std::to_string(renderPassEvent)); }
    void AddRenderPasses(ScriptableRenderer& renderer, const RenderingData& data) override {
        _journal.push_back("add " + data.cameraData.camera->Name());
        // Passes are enqueued in the order they were added, not by event; the sorting is left to
        // the renderer, which is what the order tests rely on.
        for (auto& pass : _passes) renderer.EnqueuePass(pass.get());
    }

    int32_t renderPassEvent = 123;  // a setting the renderer asset may store

private:
    Journal& _journal;
    std::vector<std::unique_ptr<RecordingPass>> _passes;
};

// Keeps the lines that start with the prefix, in their original order. Calling rfind with position
// 0 can match only at the start, so a pass name containing the same word elsewhere is not picked
// up.
Journal Only(const Journal& journal, const std::string& prefix) {
    Journal out;
    for (const auto& line : journal)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

class ScriptableRendererTests : public EngineFixture {};

TEST_F(ScriptableRendererTests, PassesRunStablySortedAroundTheBuiltInStages) {
    Journal journal;
    auto first = std::make_shared<RecordingFeature>(journal);
    auto second = std::make_shared<RecordingFeature>(journal);
    // Enqueued out of order on purpose; each line says where it must land.
    first->AddPass("late", 1000);               // after both stages
    first->AddPass("tieA", 300);                // after opaque; before tieB, enqueued earlier with the same value
    first->AddPass("early", 0);                 // before the opaque stage
    first->AddPass("atOpaque", 250);            // the opaque stage's own value: runs after it
    second->AddPass("tieB", 300);               // after tieA although from a later feature
    second->AddPass("atTransparent", 450);      // the transparent stage's value: after it
    second->AddPass("beforeTransparent", 400);  // between the stages
    second->AddPass("negative", -5);            // a value below every named point still sorts first
    // The events arrive as 1000, 300, 0, 250 from the first feature and 300, 450, 400, -5 from the
    // second. The expected run order is -5, 0, 250, 300, 300, 400, 450, 1000, with the opaque
    // stage drawing just before 250 and the transparent one just before 450.
    auto asset = std::make_shared<ScriptableRendererData>();
    asset->AddFeature(first);
    asset->AddFeature(second);
    auto camera = MakeCamera("cam");
    ScriptableRenderer(asset).RenderCameras({camera.get()});

    EXPECT_EQ(Only(journal, "execute"), (Journal{
                                            "execute negative cam --",
                                            "execute early cam --",
                                            "execute atOpaque cam O-",
                                            "execute tieA cam O-",
                                            "execute tieB cam O-",
                                            "execute beforeTransparent cam O-",
                                            "execute atTransparent cam OT",
                                            "execute late cam OT",
                                        }));
}

TEST_F(ScriptableRendererTests, EachCameraRunsAllSetupsThenExecutesThenCleanups) {
    Journal journal;
    auto feature = std::make_shared<RecordingFeature>(journal);
    // Enqueued before P2 but with a later event, so the journal also shows that setups and
    // cleanups follow the sorted order and not the enqueue order.
    feature->AddPass("P1", 300);
    feature->AddPass("P2", 50);
    auto asset = std::make_shared<ScriptableRendererData>();
    asset->AddFeature(feature);
    auto one = MakeCamera("one");
    auto two = MakeCamera("two");
    ScriptableRenderer renderer(asset);
    renderer.RenderCameras({one.get(), two.get()});
    renderer.RenderCameras({one.get()});  // a second frame: no second Create

    // In the second frame P2 again sees "--" for camera one, although the first frame had drawn
    // into that target: it is cleared each time the camera renders.
    EXPECT_EQ(journal, (Journal{
                           "create 123",        "add one",           "setup P2 one",      "setup P1 one",
                           "execute P2 one --", "execute P1 one O-", "cleanup P2",        "cleanup P1",
                           "add two",           "setup P2 two",      "setup P1 two",      "execute P2 two --",
                           "execute P1 two O-", "cleanup P2",        "cleanup P1",        "add one",
                           "setup P2 one",      "setup P1 one",      "execute P2 one --", "execute P1 one O-",
                           "cleanup P2",        "cleanup P1",
                       }))
        << "one camera must finish its cleanups before the next begins, and Create must run once";
    EXPECT_EQ(CommandBufferPool::CountOut(), 0u) << "the renderer's setup and cleanup buffers must go back";
}

TEST_F(ScriptableRendererTests, StoredEventIsAppliedBeforeCreate) {
    struct Row {
        // An optional keeps "nothing stored" apart from every integer, so no event value has to
        // serve as a marker.
        std::optional<int32_t> stored;
        const char* expected;
        const char* what;
    };
    const Row rows[] = {
        {std::nullopt, "create 123", "nothing stored: the constructor's value stays"},
        {777, "create 777", "a stored value must be in place when Create builds the passes"},
    };
    for (const auto& row : rows) {
        Journal journal;
        auto feature = std::make_shared<RecordingFeature>(journal);
        auto asset = std::make_shared<ScriptableRendererData>();
        if (row.stored) asset->AddFeature(feature, *row.stored);
        else asset->AddFeature(feature);
        // No camera is rendered here: constructing the renderer is enough to run Create.
        ScriptableRenderer renderer(asset);
        EXPECT_EQ(journal, Journal{row.expected}) << row.what;
    }
}

TEST_F(ScriptableRendererTests, AThrowingHookIsLoggedAndEveryCleanupStillRuns) {
    Journal journal;
    auto feature = std::make_shared<RecordingFeature>(journal);
    // AddPass returns the pass itself, so the failure switch can be set on the object the feature
    // owns.
    feature->AddPass("bad", 100).throwInSetup = true;
    feature->AddPass("worse", 200).throwInExecute = true;
    feature->AddPass("good", 300);
    auto asset = std::make_shared<ScriptableRendererData>();
    asset->AddFeature(feature);
    auto camera = MakeCamera("cam");
    ScriptableRenderer(asset).RenderCameras({camera.get()});

    // A failed setup does not withdraw the pass: "bad" still executes. "worse" at 200 comes before
    // the opaque stage at 250 and sees "--", while "good" at 300 sees "O-" and so shows that the
    // stage ran after both failures.
    EXPECT_EQ(Only(journal, "execute"), (Journal{"execute bad cam --", "execute worse cam --", "execute good cam O-"}));
    EXPECT_EQ(Only(journal, "cleanup"), (Journal{"cleanup bad", "cleanup worse", "cleanup good"}))
        << "a failed hook must not skip the cleanups that give pooled resources back";
    // One from the setup of "bad" and one from the execute of "worse".
    EXPECT_EQ(Log().Count(LogType::Exception), 2u);
    EXPECT_EQ(CommandBufferPool::CountOut(), 0u);
}

TEST_F(ScriptableRendererTests, AHookThrowingAnythingElseIsCaughtToo) {
    // Not every throw derives from std::exception; one that escaped would skip the cleanups.
    struct IntThrowingPass : ScriptableRenderPass {
        // Each hook throws, so every place where the renderer calls a pass needs its own guard;
        // catching in one phase must not stop the next phase from calling this pass.
        void OnCameraSetup(CommandBuffer&, const RenderingData&) override { throw 1; }
        void Execute(ScriptableRenderContext&, const RenderingData&) override { throw 2; }
        void OnCameraCleanup(CommandBuffer&) override { throw 3; }
    };
    struct IntThrowingFeature : ScriptableRendererFeature {
        void Create() override {}
        void AddRenderPasses(ScriptableRenderer& renderer, const RenderingData&) override {
            renderer.EnqueuePass(&pass);
        }
        // A member of the feature, so the pointer enqueued above stays valid as long as the
        // feature does.
        IntThrowingPass pass;
    };
    Journal journal;
    auto thrower = std::make_shared<IntThrowingFeature>();
    auto recorder = std::make_shared<RecordingFeature>(journal);
    recorder->AddPass("after", 300);
    auto asset = std::make_shared<ScriptableRendererData>();
    asset->AddFeature(thrower);
    asset->AddFeature(recorder);
    auto camera = MakeCamera("cam");
    EXPECT_NO_THROW(ScriptableRenderer(asset).RenderCameras({camera.get()}));
    EXPECT_EQ(Only(journal, "cleanup"), Journal{"cleanup after"}) << "the other passes' cleanups must still run";
    // Setup, execute and cleanup give one entry each. They are counted as Error, whereas the
    // std::runtime_error cases in the previous test are counted as Exception.
    EXPECT_EQ(Log().Count(LogType::Error), 3u) << "each throw must be logged";
    EXPECT_EQ(CommandBufferPool::CountOut(), 0u) << "the renderer's buffers must go back";
}

// Calls back into the renderer from one of its hooks.
class ReenteringFeature : public ScriptableRendererFeature {
public:
    ReenteringFeature(bool fromExecute, Camera& other) : _pass(*this), _fromExecute(fromExecute), _other(other) {}
    void Create() override {}
    void AddRenderPasses(ScriptableRenderer& renderer, const RenderingData&) override {
        // Must be set before Reenter, which calls through this pointer.
        _renderer = &renderer;
        // Runs before this feature enqueues its pass and before later features are asked, so the
        // nested call lands in the middle of collecting the queue.
        if (!_fromExecute) Reenter();
        renderer.EnqueuePass(&_pass);
    }
    void Reenter() {
        // Only the first call goes through, as _depth is never lowered. If the renderer did accept
        // the nested call, it would reach this feature's hooks again, and without the guard the
        // recursion would not end; with it the test fails on its checks instead.
        if (_depth++ == 0) _renderer->RenderCameras({&_other});
    }

private:
    struct Pass : ScriptableRenderPass {
        // Event 100 sorts before the recorder's pass at 300, so a queue cleared from this Execute
        // would visibly lose the recorder's lines.
        explicit Pass(ReenteringFeature& owner) : owner(owner) { renderPassEvent = 100; }
        void Execute(ScriptableRenderContext&, const RenderingData&) override {
            if (owner._fromExecute) owner.Reenter();
        }
        ReenteringFeature& owner;
    };
    // Built first and given *this while the members below are not yet initialized. That works
    // because Pass only binds the reference in its constructor; it must not read the owner's
    // fields there.
    Pass _pass;
    bool _fromExecute;
    Camera& _other;
    ScriptableRenderer* _renderer = nullptr;
    int _depth = 0;
};

TEST_F(ScriptableRendererTests, RenderingFromInsideAHookIsRefused) {
    struct Row {
        bool fromExecute;
        const char* what;
    };
    const Row rows[] = {
        {false, "from AddRenderPasses: the nested camera would replace the queue being collected"},
        {true, "from Execute: the nested camera would clear the queue being run, skipping every cleanup"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Both rows share one fixture, so the first row's exception would otherwise be counted in
        // the second.
        Log().Clear();
        Journal journal;
        auto other = MakeCamera("other");
        auto reenter = std::make_shared<ReenteringFeature>(row.fromExecute, *other);
        auto recorder = std::make_shared<RecordingFeature>(journal);
        recorder->AddPass("P", 300);
        auto asset = std::make_shared<ScriptableRendererData>();
        asset->AddFeature(reenter);
        asset->AddFeature(recorder);
        auto camera = MakeCamera("cam");
        ScriptableRenderer(asset).RenderCameras({camera.get()});
        EXPECT_EQ(journal, (Journal{"create 123", "add cam", "setup P cam", "execute P cam O-", "cleanup P"}))
            << "the outer camera must render whole, and the nested one not at all";
        // Had the nested camera rendered, its opaque stage would have left kOpaque in this pixel.
        EXPECT_EQ(other->TargetTexture()->GetPixel(0, 0), Color32{}) << "the nested camera must not be drawn";
        EXPECT_EQ(Log().Count(LogType::Exception), 1u) << "the refused call must be logged";
        // Whichever hook made the refused call, the outer camera must still return its own
        // buffers.
        EXPECT_EQ(CommandBufferPool::CountOut(), 0u);
    }
}

// Lists more features on the asset while a camera renders.
class ListingFeature : public ScriptableRendererFeature {
public:
    // Takes the asset by plain reference, because the asset is given this feature as a shared
    // pointer; a shared pointer back could keep both alive forever.
    ListingFeature(ScriptableRendererData& asset, Journal& journal) : _asset(asset), _journal(journal) {}
    void Create() override {}
    void AddRenderPasses(ScriptableRenderer&, const RenderingData&) override {
        // Adds many entries in one go, so that a list stored contiguously would very likely have
        // to move its storage. A renderer loop walking the asset's own list would then be left
        // with stale iterators.
        for (int i = 0; i < 64; ++i) _asset.AddFeature(std::make_shared<RecordingFeature>(_journal));
    }

private:
    ScriptableRendererData& _asset;
    Journal& _journal;
};

TEST_F(ScriptableRendererTests, OnlyTheFeaturesListedWhenTheRendererWasMadeAreUsed) {
    Journal journal;
    auto asset = std::make_shared<ScriptableRendererData>();
    asset->AddFeature(std::make_shared<ListingFeature>(*asset, journal));
    ScriptableRenderer renderer(asset);
    // Added after the renderer was made but before any camera is rendered, so a renderer that read
    // the asset at render time would ask it for passes.
    auto late = std::make_shared<RecordingFeature>(journal);
    late->AddPass("late", 300);
    asset->AddFeature(late);
    auto camera = MakeCamera("cam");
    renderer.RenderCameras({camera.get()});  // the asset's list grows under the renderer's loop here
    // The second call would pick up the features added during the first if the renderer reread the
    // asset for each frame.
    renderer.RenderCameras({camera.get()});
    // An entirely empty journal means that none of the added features was created or asked, since
    // RecordingFeature writes a line in both hooks.
    EXPECT_EQ(journal, Journal{}) << "a feature the renderer never set up must not be asked for passes";
    EXPECT_EQ(camera->TargetTexture()->GetPixel(0, 0), kOpaque);
}

TEST_F(ScriptableRendererTests, InactiveFeatureIsNotAskedForPasses) {
    Journal journal;
    auto feature = std::make_shared<RecordingFeature>(journal);
    feature->AddPass("P", 300);
    // Switched off before the renderer exists, yet "create 123" is still expected: being inactive
    // holds back the request for passes, not Create.
    feature->SetActive(false);
    auto asset = std::make_shared<ScriptableRendererData>();
    asset->AddFeature(feature);
    auto camera = MakeCamera("cam");
    ScriptableRenderer(asset).RenderCameras({camera.get()});
    EXPECT_EQ(journal, Journal{"create 123"});
    EXPECT_EQ(camera->TargetTexture()->GetPixel(0, 0), kOpaque) << "the built-in stages still draw";
}

// Publishes a global from the first camera and notes whether the second camera sees it.
class GlobalPass : public ScriptableRenderPass {
public:
    void Execute(ScriptableRenderContext& context, const RenderingData& data) override {
        // Read before publishing, so the value tells what an earlier camera left behind and not
        // what this one sets.
        seen.push_back(GlobalTextures::Get("_Shared") != nullptr);
        CommandBuffer cmd("publish");
        cmd.SetGlobalTexture("_Shared", data.cameraData.camera->TargetTexture());
        // Executed at once, so the table is already filled when the next camera of the same frame
        // runs.
        context.ExecuteCommandBuffer(cmd);
    }
    std::vector<bool> seen;
};

class GlobalFeature : public ScriptableRendererFeature {
public:
    void Create() override {}
    void AddRenderPasses(ScriptableRenderer& renderer, const RenderingData&) override { renderer.EnqueuePass(&pass); }
    // Public so that the test can read what the pass has seen; being a member, it keeps its list
    // across both frames.
    GlobalPass pass;
};

TEST_F(ScriptableRendererTests, GlobalsLastUntilTheFrameEnds) {
    auto feature = std::make_shared<GlobalFeature>();
    auto asset = std::make_shared<ScriptableRendererData>();
    asset->AddFeature(feature);
    auto one = MakeCamera("one");
    auto two = MakeCamera("two");
    ScriptableRenderer renderer(asset);
    renderer.RenderCameras({one.get(), two.get()});
    EXPECT_EQ(GlobalTextures::Get("_Shared"), nullptr) << "the table must not carry textures into the next frame";
    renderer.RenderCameras({one.get()});
    // Camera one finds nothing and publishes, camera two finds that entry, and the table is
    // emptied when RenderCameras ends, so the second frame starts with false: {false, true,
    // false}.
    EXPECT_EQ(feature->pass.seen, (std::vector<bool>{false, true, false}))
        << "a later camera of the frame reads the global; the next frame starts empty";
}

TEST_F(ScriptableRendererTests, MisuseThrows) {
    auto asset = std::make_shared<ScriptableRendererData>();
    EXPECT_THROW(asset->AddFeature(nullptr), std::invalid_argument);
    EXPECT_THROW(ScriptableRenderer(nullptr), std::invalid_argument);
    ScriptableRenderer renderer(asset);
    Journal journal;
    RecordingPass pass("P", 0, journal);
    // The pass itself is valid; what is refused is the moment, because no camera is collecting
    // passes. Hence logic_error rather than the invalid_argument used for null arguments.
    EXPECT_THROW(renderer.EnqueuePass(&pass), std::logic_error) << "passes are enqueued only by features per camera";
    // The list holds one null camera and is not empty, so the throw concerns the entry itself.
    // Unlike a failing hook, this error reaches the caller.
    EXPECT_THROW(renderer.RenderCameras({nullptr}), std::invalid_argument);
    EXPECT_THROW(Camera("no target", nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace qel::test
