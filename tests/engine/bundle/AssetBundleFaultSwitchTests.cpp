// The test seam that makes the engine refuse loads from one file.

#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleContainerWriter.h"
#include "engine/runtime/Lifecycle.h"
#include "engine/runtime/Player.h"
#include "engine/threads/ThreadPool.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace qel::test {
namespace {

using engine::AssetBundle;

// The two files hold identical containers and differ only in path, so a refusal of one and not the
// other can come only from the path given to the switch.
class AssetBundleFaultSwitchTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        engine::BundleContainerWriter writer;
        writer.AddObject("asset", "T", "payload");
        // The same container is kept in memory, so the memory load uses the content of the refused
        // file without opening it.
        _bytes = writer.Build();
        _path = _dir.File("refused.bundle");
        _other = _dir.File("other.bundle");
        writer.WriteToFile(_path);
        writer.WriteToFile(_other);
    }

    std::shared_ptr<AssetBundle> LoadAsync(const std::string& path) {
        auto request = AssetBundle::LoadFromFileAsync(path);
        // The order matters: the background work has to finish first, then one frame on the main
        // thread completes the request. Without the frame it would not be reported as done.
        engine::ThreadPool::WaitForIdle();
        engine::Player::RunFrame();
        EXPECT_TRUE(request->IsDone());
        return request->Bundle();
    }

    TempDir _dir;
    std::vector<uint8_t> _bytes;
    std::string _path;
    std::string _other;
};

TEST_F(AssetBundleFaultSwitchTest, RefusesFileLoadsOfThatPathOnlyUntilTheReset) {
    AssetBundle::RefuseFileLoadsForTests(_path);
    EXPECT_FALSE(AssetBundle::LoadFromFile(_path)) << "a synchronous file load is refused";
    EXPECT_FALSE(LoadAsync(_path)) << "an asynchronous file load is refused";
    EXPECT_TRUE(Log().Count(engine::LogType::Error) > 0) << "refused like a file that cannot be opened";
    // The switch is still on here, so this shows that it compares paths and does not stop file
    // loading as a whole.
    EXPECT_TRUE(AssetBundle::LoadFromFile(_other)) << "another path loads";
    auto memory = AssetBundle::LoadFromMemory(_bytes);
    ASSERT_TRUE(memory) << "memory loads are not affected";
    memory->Unload(true);
    std::ifstream in(_path, std::ios::binary);
    auto stream = std::make_shared<std::stringstream>();
    *stream << in.rdbuf();
    EXPECT_TRUE(AssetBundle::LoadFromStream(stream)) << "stream loads are not affected";
    // Clears the bundles loaded so far, so the last load starts from nothing and its success
    // depends on the reset alone.
    AssetBundle::UnloadAllAssetBundles(true);

    engine::Lifecycle::ResetForTests();
    EXPECT_TRUE(AssetBundle::LoadFromFile(_path)) << "the test reset clears the switch";
}

}  // namespace
}  // namespace qel::test
