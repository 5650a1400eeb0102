/*
 * Exercises the asset bundle API end to end: SampleWriter builds one small container, and the
 * tests load it from files, memory and streams, in step or through async requests. Loaded bundles
 * go into a process-wide list, so the fixture unloads them after each test and several tests count
 * that list. Async file loads pass through the thread pool and are adopted on the main thread when
 * a frame polls them, or at once when Bundle() is called. The order of WaitForIdle, RunFrame and
 * Bundle() therefore decides what each test proves. Damaged containers must give a null bundle and
 * an error in the log.
 */
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AssetObject.h"
#include "engine/bundle/BundleContainer.h"
#include "engine/bundle/BundleContainerWriter.h"
#include "engine/runtime/Lifecycle.h"
#include "engine/threads/ThreadPool.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/PoolBlocker.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace qel::test {
namespace {

using engine::AssetBundle;
using engine::AssetObject;
using engine::BundleContainer;
using engine::BundleContainerWriter;
using engine::LogType;
using engine::Object;
using engine::TypeOf;

// A kind registered with the engine, and one derived from it, to show typed loads.
class Texture : public Object {
    QEL_ENGINE_OBJECT_TYPE(Texture, Object)
    Texture(const std::string& name, std::span<const uint8_t> payload) : Object(name), Size(payload.size()) {}
    // Payload length in bytes; the constructor keeps this number and not the payload itself.
    size_t Size;
};
class Cubemap : public Texture {
    QEL_ENGINE_OBJECT_TYPE(Cubemap, Texture)
    using Texture::Texture;
};

// The expected counts in the tests come from here: three main objects, two sub-objects under the
// hero, and one scene. Changing the sample means changing every 3u, 1u and scene path that the
// tests compare against.
BundleContainerWriter SampleWriter() {
    BundleContainerWriter writer;
    // AddObject returns the index of the new object, and AddSubObject needs it to attach the mesh
    // and the animation to the hero.
    const size_t hero = writer.AddObject("assets/hero.prefab", "Prefab", "hero-data");
    // The kind is stored as text, so it is taken from TypeOf and cannot drift from the registered
    // name. Kinds such as "Text", which the fixture does not register, load as a plain
    // AssetObject.
    writer.AddSubObject(hero, "hero_mesh", TypeOf<Texture>()->FullName(), "mesh");
    writer.AddSubObject(hero, "hero_anim", "Animation", "anim");
    writer.AddObject("assets/sky.tex", TypeOf<Cubemap>()->FullName(), "sky!");
    writer.AddObject("assets/readme.txt", "Text", "hello");
    writer.AddScene("assets/scenes/level1.scene");
    return writer;
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the file
// is complete when the function returns. Opening it truncates an earlier file of the same name,
// and an empty vector leaves an empty file.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class AssetBundleTest : public EngineFixture {
protected:
    // The base fixture is set up first, then both kinds are registered, so that containers loaded
    // in a test can produce Texture and Cubemap objects.
    void SetUp() override {
        EngineFixture::SetUp();
        AssetBundle::RegisterObjectKind<Texture>();
        AssetBundle::RegisterObjectKind<Cubemap>();
    }
    void TearDown() override {
        // Bundles and their objects go before the base fixture is torn down. Without this a test
        // would leave its bundles in the shared list, and the next test that counts the list would
        // fail.
        AssetBundle::UnloadAllAssetBundles(true);
        EngineFixture::TearDown();
    }
    // As a member it lives through TearDown, so the files stay in place until the bundles read
    // from them are unloaded.
    TempDir _dir;
};

TEST_F(AssetBundleTest, FileRoundTripLoadsAssetsSubAssetsScenesAndTypes) {
    const std::string path = _dir.File("sample.bundle");
    const uint32_t crc = SampleWriter().WriteToFile(path);
    // Zero has to be ruled out because other tests pass 0 as the expected CRC for files whose CRC
    // they don't check. A zero here would make the next load prove nothing.
    ASSERT_NE(crc, 0u);
    auto bundle = AssetBundle::LoadFromFile(path, crc);
    ASSERT_TRUE(bundle) << "a container checked against its own CRC loads";
    // The name is the last part of the path; the temporary folder is not in it.
    EXPECT_EQ(bundle->Name(), "sample.bundle");
    EXPECT_EQ(bundle->Crc(), crc);
    EXPECT_EQ(bundle->GetAllScenePaths(), std::vector<std::string>{"assets/scenes/level1.scene"});
    // Hero, sky and readme. The two sub-objects and the scene are not counted as asset names.
    EXPECT_EQ(bundle->GetAllAssetNames().size(), 3u);

    auto text = std::dynamic_pointer_cast<AssetObject>(bundle->LoadAsset("assets/readme.txt"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Text(), "hello");
    EXPECT_EQ(text->TypeName(), "Text");
    // Compares pointers, not contents. The local variable text keeps the first object alive, which
    // is what lets the second load find it.
    EXPECT_EQ(bundle->LoadAsset("assets/readme.txt"), text) << "a live object is handed out again, not copied";
    EXPECT_EQ(bundle->LoadAsset("assets/missing"), nullptr);

    // Typed loads: own kind, base kind, and a kind the object is not.
    EXPECT_TRUE(std::dynamic_pointer_cast<Cubemap>(bundle->LoadAsset("assets/sky.tex", TypeOf<Cubemap>())));
    EXPECT_TRUE(bundle->LoadAsset("assets/sky.tex", TypeOf<Texture>())) << "a derived kind matches its base";
    // The asset exists but is of another kind, so the typed load gives null just as a missing name
    // does.
    EXPECT_FALSE(bundle->LoadAsset("assets/readme.txt", TypeOf<Texture>()));
    EXPECT_TRUE(bundle->LoadAsset("assets/readme.txt", TypeOf<Object>())) << "every kind derives from Object";

    // The main object comes first and its sub-objects follow in the order they were added, which
    // the two index checks rely on.
    const auto withSubs = bundle->LoadAssetWithSubAssets("assets/hero.prefab");
    ASSERT_EQ(withSubs.size(), 3u);
    EXPECT_EQ(withSubs[0]->Name(), "assets/hero.prefab");
    EXPECT_EQ(withSubs[1]->Name(), "hero_mesh");
    // The hero itself is a "Prefab" and hero_anim an "Animation", so of the three objects only
    // hero_mesh passes the filter.
    const auto textures = bundle->LoadAssetWithSubAssets("assets/hero.prefab", TypeOf<Texture>());
    ASSERT_EQ(textures.size(), 1u) << "the type filters the sub-objects and the main object alike";
    EXPECT_EQ(textures[0]->Name(), "hero_mesh");

    EXPECT_EQ(bundle->LoadAllAssets().size(), 3u);
    // Only sky.tex matches, through its base kind. The hero_mesh sub-object is a Texture too, but
    // loading all assets covers main objects only, so the count is 1 and not 2.
    EXPECT_EQ(bundle->LoadAllAssets(TypeOf<Texture>()).size(), 1u);
    EXPECT_TRUE(bundle->LoadAllAssets(TypeOf<AssetBundle>()).empty()) << "no match is an empty list, not a failure";
    // The missing name, the wrong kind and the empty list above are ordinary answers, so none of
    // them may have logged an error.
    EXPECT_EQ(Log().Count(LogType::Error), 0u);
}

TEST_F(AssetBundleTest, OffsetMemoryAndStreamSourcesLoadTheSameContainer) {
    // The same bytes serve all three sources. The prefixed copy has 37 filler bytes, then the
    // container, then one stray byte, so a loader that starts at 0 or insists on reaching the end
    // of the data would fail.
    const auto bytes = SampleWriter().Build();
    std::vector<uint8_t> prefixed(37 + bytes.size(), 0xAB);  // filled, not grown: GCC 12 misreads the insert
    std::copy(bytes.begin(), bytes.end(), prefixed.begin() + 37);
    prefixed.push_back(0xCD);  // data after the container is not ours and is ignored
    WriteFile(_dir.File("prefixed.bin"), prefixed);

    auto fromOffset = AssetBundle::LoadFromFile(_dir.File("prefixed.bin"), 0, 37);
    auto fromMemory = AssetBundle::LoadFromMemory(bytes);
    auto stream = std::make_shared<std::stringstream>(std::string(prefixed.begin(), prefixed.end()));
    // The stream loader takes no offset and reads from the stream's current position, so the
    // filler is skipped by seeking before the load.
    stream->seekg(37);
    auto fromStream = AssetBundle::LoadFromStream(stream);
    for (const auto& bundle : {fromOffset, fromMemory, fromStream}) {
        ASSERT_TRUE(bundle);
        EXPECT_EQ(bundle->GetAllAssetNames().size(), 3u);
    }
    // Equal content is not merged: three loads of the same container give three entries in the
    // list.
    EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 3u);
    // Offset 36 lands on the last 0xAB filler byte, one before the container, so the first byte of
    // the magic does not match.
    EXPECT_FALSE(AssetBundle::LoadFromFile(_dir.File("prefixed.bin"), 0, 36)) << "a wrong offset finds no container";
}

TEST_F(AssetBundleTest, AsyncRequestsFinishNextFrameOrAtOnceWhenTaken) {
    const std::string path = _dir.File("async.bundle");
    SampleWriter().WriteToFile(path);

    auto request = AssetBundle::LoadFromFileAsync(path);
    EXPECT_FALSE(request->IsDone()) << "an async load does not finish in the frame it was made";
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty()) << "no bundle before the request finishes";
    // The read must be over before the frame runs, otherwise the frame could poll too early and
    // the next check would depend on thread timing.
    engine::ThreadPool::WaitForIdle();
    engine::Player::RunFrame();
    EXPECT_TRUE(request->IsDone());
    EXPECT_FLOAT_EQ(request->Progress(), 1.0f);
    auto bundle = request->Bundle();
    ASSERT_TRUE(bundle);

    auto taken = AssetBundle::LoadFromMemoryAsync(SampleWriter().Build());
    // No frame runs between making this request and taking it, so a non-null bundle can only come
    // from Bundle() finishing the load itself.
    EXPECT_TRUE(taken->Bundle()) << "taking the bundle finishes the load on the spot";
    EXPECT_TRUE(taken->IsDone());

    // Three kinds of asset request are made in the same frame, and the one RunFrame below has to
    // finish them together.
    auto assetRequest = bundle->LoadAssetAsync("assets/sky.tex", TypeOf<Texture>());
    auto subRequest = bundle->LoadAssetWithSubAssetsAsync("assets/hero.prefab");
    auto allRequest = bundle->LoadAllAssetsAsync();
    EXPECT_FALSE(assetRequest->IsDone());
    engine::Player::RunFrame();
    ASSERT_TRUE(assetRequest->IsDone());
    EXPECT_EQ(assetRequest->Asset()->Name(), "assets/sky.tex");
    EXPECT_EQ(subRequest->AllAssets().size(), 3u);
    EXPECT_EQ(allRequest->AllAssets().size(), 3u);

    // Taking the bundle of a request for a missing file must end the request with null, and not
    // leave it pending.
    auto refused = AssetBundle::LoadFromFileAsync(_dir.File("none.bundle"));
    EXPECT_EQ(refused->Bundle(), nullptr);
    EXPECT_TRUE(refused->IsDone());
}

TEST_F(AssetBundleTest, AsyncFileLoadsReadOnThePoolAndStillRefuseBadFiles) {
    const auto good = SampleWriter().Build();
    // Computes the CRC from the built bytes, so the table can ask for the right value and, with
    // goodCrc + 1, for a wrong one.
    const uint32_t goodCrc = BundleContainerWriter::ContainerCrc(good);
    std::vector<uint8_t> prefixed(37 + good.size(), 0xAB);
    std::copy(good.begin(), good.end(), prefixed.begin() + 37);
    auto flipped = good;
    // Flips one bit near the end and leaves the length alone. Its case passes 0 as the expected
    // CRC and must still be refused, so the container's own CRC is checked even when the caller
    // gives none.
    flipped[good.size() - 3] ^= 0x01;

    const struct {
        const char* what;
        std::vector<uint8_t> bytes;  // empty: no file at all
        uint32_t crc;
        uint64_t offset;
        bool loads;
    } cases[] = {
        {"sound file with its CRC", good, goodCrc, 0, true},        {"container at an offset", prefixed, 0, 37, true},
        {"expected CRC differs", good, goodCrc + 1, 0, false},      {"payload byte flipped", flipped, 0, 0, false},
        {"cut short", {good.begin(), good.end() - 1}, 0, 0, false}, {"wrong offset", prefixed, 0, 36, false},
        {"offset past the end", good, 0, good.size() + 10, false},  {"missing file", {}, 0, 0, false},
    };
    for (const auto& c : cases) {
        // The error count below must belong to this case alone, and refused cases before it have
        // logged theirs.
        Log().Clear();
        const std::string path = _dir.File("pooled.bundle");
        std::remove(path.c_str());
        // The earlier file was just removed, so for the case with no bytes the path really is
        // missing and does not hold the previous case's data.
        if (!c.bytes.empty()) WriteFile(path, c.bytes);
        auto request = AssetBundle::LoadFromFileAsync(path, c.crc, c.offset);
        engine::ThreadPool::WaitForIdle();
        // The worker has read the file: taking it away now shows the main thread does not read it again.
        std::remove(path.c_str());
        // The worker is finished by now, yet the request stays pending and the list empty until a
        // frame polls it. Adoption belongs to the main thread.
        EXPECT_FALSE(request->IsDone()) << c.what << ": not done in the frame it was made";
        EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty()) << c.what << ": registered on the main thread";
        engine::Player::RunFrame();
        ASSERT_TRUE(request->IsDone()) << c.what << ": done from the first poll after the work";
        EXPECT_EQ(request->Bundle() != nullptr, c.loads) << c.what;
        EXPECT_EQ(Log().Count(LogType::Error), c.loads ? 0u : 1u) << c.what << ": a refusal is logged once";
        EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), c.loads ? 1u : 0u) << c.what;
        // The check on Bundle() above is an EXPECT, which lets the test go on after failing, so
        // the pointer is tested again before it is used.
        if (c.loads && request->Bundle()) {
            EXPECT_EQ(request->Bundle()->GetAllAssetNames().size(), 3u) << c.what;
        }
        // The next case expects an empty list before its frame runs and counts the list
        // afterwards.
        AssetBundle::UnloadAllAssetBundles(true);
    }
}

TEST_F(AssetBundleTest, AsyncFileLoadsFinishWhenTheirWorkIsLateTakenEarlyOrNeverRuns) {
    const std::string path = _dir.File("pooled.bundle");
    SampleWriter().WriteToFile(path);

    {
        // While the blocker is held no queued read starts, which makes "late" certain instead of a
        // matter of timing.
        PoolBlocker busy;
        auto late = AssetBundle::LoadFromFileAsync(path);
        engine::Player::RunFrames(2);
        EXPECT_FALSE(late->IsDone()) << "a later frame is not enough while the read has not run";
        auto early = AssetBundle::LoadFromFileAsync(path);
        ASSERT_TRUE(early->Bundle()) << "taking the bundle does a read no worker has started";
        EXPECT_TRUE(early->IsDone());
        EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 1u);
        // The pool may still hold the item queued for the early request, which is already done.
        // Running it now must not register a second bundle, so the count ends at 2 and not 3.
        busy.Release();
        engine::ThreadPool::WaitForIdle();
        engine::Player::RunFrame();
        EXPECT_TRUE(late->IsDone());
        EXPECT_TRUE(late->Bundle());
        EXPECT_TRUE(early->IsDone());
        EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 2u) << "each request registers its bundle once";
    }
    AssetBundle::UnloadAllAssetBundles(true);

    // Dropped at shutdown while queued: the request must not wait forever.
    std::shared_ptr<engine::AssetBundleCreateRequest> dropped;
    {
        PoolBlocker busy;
        dropped = AssetBundle::LoadFromFileAsync(path);
        // Shutdown runs on its own thread because the main thread still has to release the
        // blocker. The loop after it submits empty items until the pool refuses one. That shows
        // shutdown has begun before the workers are freed, so the queued read is dropped and not
        // run.
        std::thread stopper([] { engine::ThreadPool::Shutdown(); });
        while (engine::ThreadPool::QueueUserWorkItem([] {})) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        busy.Release();
        stopper.join();
    }
    auto refused = AssetBundle::LoadFromFileAsync(path);  // the pool is shut: refused at once
    engine::Player::RunFrame();
    EXPECT_TRUE(dropped->IsDone()) << "a load the pool dropped is read on the main thread when polled";
    EXPECT_TRUE(dropped->Bundle());
    EXPECT_TRUE(refused->IsDone()) << "a load the pool refused is read on the main thread when polled";
    EXPECT_TRUE(refused->Bundle());
    // Only the dropped and the refused load count here, since the first two bundles were unloaded
    // before this part.
    EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 2u);
}

TEST_F(AssetBundleTest, AsyncFileLoadsBeyondAFullPoolQueueWaitForRoomInsteadOfReadingOnTheMainThread) {
    const std::string path = _dir.File("preload.bundle");
    SampleWriter().WriteToFile(path);
    constexpr size_t Extra = 5;  // loads the full queue refuses
    std::vector<std::shared_ptr<engine::AssetBundleCreateRequest>> requests;
    std::shared_ptr<engine::AssetBundleCreateRequest> taken;
    {
        PoolBlocker busy;
        // With the workers blocked, the first MaxQueuedItems loads fill the queue and the last
        // five are refused, so both sorts are in the same vector.
        for (size_t i = 0; i < engine::ThreadPool::MaxQueuedItems + Extra; ++i)
            requests.push_back(AssetBundle::LoadFromFileAsync(path));
        taken = AssetBundle::LoadFromFileAsync(path);  // refused too, then needed at once
        engine::Player::RunFrames(2);
        const auto done = std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r->IsDone(); });
        EXPECT_EQ(done, 0) << "a refused load is not read on the main thread by a poll while the pool is open";
        EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
        ASSERT_TRUE(taken->Bundle()) << "taking the bundle still reads it here";
        busy.Release();
    }
    // The queued loads drain first; the refused ones get in on the polls after.
    for (int frame = 0; frame < 4; ++frame) {
        // Each round lets the pool empty itself and then polls. Polling adopts finished reads and
        // gives refused loads another chance to queue; a later round waits for those and adopts
        // them in turn.
        engine::ThreadPool::WaitForIdle();
        engine::Player::RunFrame();
        // The results are thrown away; the calls are made to poll each request.
        for (const auto& request : requests) request->IsDone();
    }
    for (size_t i = 0; i < requests.size(); ++i) {
        ASSERT_TRUE(requests[i]->IsDone()) << "load " << i;
        EXPECT_TRUE(requests[i]->Bundle()) << "load " << i;
    }
    // MaxQueuedItems + 5 requests plus the one taken early. A load both read on the main thread
    // and run later by the pool would push the count higher.
    EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), requests.size() + 1)
        << "each request registers its bundle once";
}

// Leaves three loads at different stages when the run ends: a file already read but not adopted, a
// memory load nobody touches, and one whose bundle is asked for only after the reset.
TEST_F(AssetBundleTest, LoadsPendingAcrossAShutdownRegisterNothingInTheNextRun) {
    const std::string path = _dir.File("stale.bundle");
    SampleWriter().WriteToFile(path);
    auto read = AssetBundle::LoadFromFileAsync(path);
    engine::ThreadPool::WaitForIdle();  // read done in the old run, adopted only if polled in it
    auto queued = AssetBundle::LoadFromMemoryAsync(SampleWriter().Build());
    auto taken = AssetBundle::LoadFromMemoryAsync(SampleWriter().Build());
    // The reset must come after all three requests are made and before any is polled or taken, or
    // they would register in the old run.
    engine::Lifecycle::ResetForTests();
    EXPECT_EQ(taken->Bundle(), nullptr) << "taken after the reset";
    engine::Player::RunFrame();
    for (const auto& request : {read, queued}) {
        EXPECT_TRUE(request->IsDone()) << "a stale load still ends, nobody waits on it";
        EXPECT_EQ(request->Bundle(), nullptr);
    }
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty()) << "the new run starts with no bundles";

    auto fresh = AssetBundle::LoadFromFileAsync(path);
    engine::ThreadPool::WaitForIdle();
    engine::Player::RunFrame();
    EXPECT_TRUE(fresh->Bundle()) << "loads made in the new run register as usual";
    EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 1u);
}

TEST_F(AssetBundleTest, UnloadWithOrWithoutObjects) {
    auto keep = AssetBundle::LoadFromMemory(SampleWriter().Build());
    auto drop = AssetBundle::LoadFromMemory(SampleWriter().Build());
    ASSERT_TRUE(keep && drop);
    auto kept = keep->LoadAsset("assets/readme.txt");
    auto dropped = drop->LoadAssetWithSubAssets("assets/hero.prefab");
    // Made before the unload and never polled, so it is still pending when its bundle goes away.
    auto pending = drop->LoadAssetAsync("assets/readme.txt");

    keep->Unload(false);
    drop->Unload(true);
    EXPECT_FALSE(kept->IsDestroyed()) << "unload without objects leaves loaded objects alive";
    for (const auto& object : dropped) EXPECT_TRUE(object->IsDestroyed()) << object->Name();
    EXPECT_FALSE(keep->IsLoaded());
    EXPECT_EQ(keep->LoadAsset("assets/readme.txt"), nullptr) << "an unloaded bundle loads nothing";
    // Asking for the asset finishes the request, and it must end in null without reaching into the
    // unloaded bundle.
    EXPECT_EQ(pending->Asset(), nullptr) << "a request pending at unload finds the bundle gone";
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());

    auto a = AssetBundle::LoadFromMemory(SampleWriter().Build());
    auto object = a->LoadAsset("assets/sky.tex");
    AssetBundle::UnloadAllAssetBundles(true);
    // The local shared pointers keep the C++ objects readable after the unload. IsDestroyed() and
    // IsLoaded() report engine state, not freed memory.
    EXPECT_TRUE(object->IsDestroyed());
    EXPECT_FALSE(a->IsLoaded());
    a->Unload(true);  // a second unload does nothing
}

// Sets a little-endian field of a built container and fixes the CRC, so
// that only the structure is wrong.
std::vector<uint8_t> WithCrcFixed(std::vector<uint8_t> bytes) {
    // The CRC covers what follows the header, so it has to be computed after the caller has made
    // its change.
    const uint32_t crc =
        BundleContainer::ComputeCrc(std::span<const uint8_t>(bytes).subspan(BundleContainer::HeaderSize));
    // The CRC sits in bytes 8 to 11, lowest byte first: 0x11223344 is stored as 44 33 22 11.
    for (size_t i = 0; i < 4; ++i) bytes[8 + i] = static_cast<uint8_t>(crc >> (8 * i));
    return bytes;
}

TEST_F(AssetBundleTest, DamagedOrHostileContainersAreRefusedWithAnError) {
    const auto good = SampleWriter().Build();
    const uint32_t goodCrc = BundleContainerWriter::ContainerCrc(good);
    auto flipped = good;
    flipped[good.size() - 3] ^= 0x01;
    auto badMagic = good;
    badMagic[0] = 'X';
    // Works on a copy so that good stays whole for the later cases. With the CRC set right, the
    // version in byte 4 is the only thing left to refuse.
    auto badVersion = WithCrcFixed([&] {
        auto b = good;
        b[4] = 9;
        return b;
    }());
    auto hugeCount = good;  // object count 0xFFFFFFFF with a matching CRC
    for (size_t i = 0; i < 4; ++i) hugeCount[20 + i] = 0xFF;
    hugeCount = WithCrcFixed(hugeCount);
    auto hugeBody = good;  // body size far past the data
    hugeBody[19] = 0x7F;
    auto longName = good;  // first name length beyond the body, CRC fixed
    // Two bytes of 0xFF give 65535, far more than the whole sample holds. The CRC is fixed
    // afterwards so that the length check has to catch it.
    longName[24] = 0xFF;
    longName[25] = 0xFF;
    longName = WithCrcFixed(longName);

    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t crc;
    } cases[] = {
        {"empty input", {}, 0},
        {"header only", {good.begin(), good.begin() + BundleContainer::HeaderSize}, 0},
        {"cut in the object table", {good.begin(), good.begin() + 40}, 0},
        {"last byte missing", {good.begin(), good.end() - 1}, 0},
        {"payload byte flipped", flipped, 0},
        {"wrong magic", badMagic, 0},
        {"unknown version", badVersion, 0},
        {"expected CRC differs", good, goodCrc + 1},
        {"object count beyond the body", hugeCount, 0},
        {"body size beyond the data", hugeBody, 0},
        {"name length beyond the body", longName, 0},
    };
    for (const auto& c : cases) {
        Log().Clear();
        EXPECT_EQ(AssetBundle::LoadFromMemory(c.bytes, c.crc), nullptr) << c.what;
        // Counted before the file and stream loads below, which are refusals of their own and
        // would add to the log.
        EXPECT_EQ(Log().Count(LogType::Error), 1u) << c.what << ": a refusal is logged once";
        // Each case overwrites the same file, which works because WriteFile truncates it; a short
        // case leaves no tail of a longer one.
        WriteFile(_dir.File("bad.bundle"), c.bytes);
        EXPECT_EQ(AssetBundle::LoadFromFile(_dir.File("bad.bundle"), c.crc), nullptr) << c.what;
        EXPECT_EQ(AssetBundle::LoadFromStream(
                      std::make_shared<std::stringstream>(std::string(c.bytes.begin(), c.bytes.end())), c.crc),
                  nullptr)
            << c.what;
    }
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
    Log().Clear();
    EXPECT_EQ(AssetBundle::LoadFromFile(_dir.File("missing.bundle")), nullptr);
    EXPECT_EQ(Log().Count(LogType::Error), 1u) << "a missing file is refused like a bad one";
}

TEST_F(AssetBundleTest, WriterRejectsMisuse) {
    BundleContainerWriter writer;
    writer.AddObject("a", "T", "x");
    EXPECT_THROW(writer.AddObject("a", "T", "y"), std::invalid_argument) << "names identify objects";
    EXPECT_THROW(writer.AddObject("", "T", "y"), std::invalid_argument);
    // Only object 0 exists, so index 5 names no parent.
    EXPECT_THROW(writer.AddSubObject(5, "s", "T", "y"), std::invalid_argument);
    EXPECT_THROW(writer.AddObject(std::string(70000, 'n'), "T", "y"), std::invalid_argument);
    // The writer does not create folders. A failed write throws runtime_error, while wrong
    // arguments throw invalid_argument, so callers can tell the two apart.
    EXPECT_THROW(writer.WriteToFile(_dir.File("no/such/folder/x.bundle")), std::runtime_error);
}

}  // namespace
}  // namespace qel::test
