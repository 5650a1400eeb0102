/*
 * Exercises scene loading and unloading, both immediate and spread over frames. The fixture puts
 * two scenes into an in-memory bundle, since a scene can be loaded only while a loaded bundle
 * lists it, and collects unload notifications in a list. Asynchronous requests advance when the
 * test calls Player::RunFrame, or finish on the spot through WaitForCompletion. Tests follow a
 * scene through its valid and loaded states: a pending scene is already valid but not yet loaded,
 * and an unloaded or cancelled one is no longer valid.
 */
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleContainerWriter.h"
#include "engine/runtime/Object.h"
#include "engine/runtime/Player.h"
#include "engine/scene/SceneManager.h"
#include "tests/support/EngineFixture.h"

#include <gtest/gtest.h>

namespace qel::test {
namespace {

using engine::LoadSceneMode;
using engine::LoadSceneParameters;
using engine::Player;
using engine::Scene;
using engine::SceneManager;

class SceneManagerTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        engine::BundleContainerWriter writer;
        writer.AddScene("Scenes/Lobby.level");
        writer.AddScene("Scenes/Battle.level");
        _bundle = engine::AssetBundle::LoadFromMemory(writer.Build());
        ASSERT_TRUE(_bundle);
        // The handler captures the fixture and appends to its list. The token is what later
        // identifies this handler for removal.
        _token = SceneManager::AddSceneUnloaded([this](const std::shared_ptr<Scene>& s) { _unloaded.push_back(s); });
    }
    void TearDown() override {
        // Bundles go first, before the base fixture's teardown, in the reverse of the order in
        // which SetUp made them.
        engine::AssetBundle::UnloadAllAssetBundles(true);
        EngineFixture::TearDown();
    }
    std::shared_ptr<engine::AssetBundle> _bundle;
    std::vector<std::shared_ptr<Scene>> _unloaded;
    uint64_t _token = 0;
};

TEST_F(SceneManagerTest, SingleLoadReplacesTheLoadedScenesAndAdditiveJoinsThem) {
    auto lobby = SceneManager::LoadScene("Lobby", LoadSceneParameters(LoadSceneMode::Single));
    ASSERT_TRUE(lobby) << "a scene is found by its file name";
    EXPECT_EQ(lobby->Path(), "Scenes/Lobby.level");
    EXPECT_TRUE(lobby->IsLoaded());
    EXPECT_EQ(SceneManager::GetActiveScene(), lobby);
    // Both objects are created while the lobby is the active scene, so the later unload would take
    // both; the DontDestroyOnLoad mark is the difference between them.
    auto inLobby = engine::GameObject::Create("Guard");
    auto keeper = engine::GameObject::Create("Keeper");
    engine::Object::DontDestroyOnLoad(keeper);

    auto battle = SceneManager::LoadScene("Scenes/Battle.level", LoadSceneParameters(LoadSceneMode::Additive));
    EXPECT_EQ(SceneManager::GetActiveScene(), lobby) << "an additive load does not take the active scene";
    EXPECT_EQ(SceneManager::SceneCount(), 2);
    // With the battle scene active, the next single load has to unload the active scene as well as
    // one that is not.
    EXPECT_TRUE(SceneManager::SetActiveScene(battle));

    // Loads the same scene file that is already loaded. The old instance is unloaded like the
    // others instead of being reused, so `lobby` and `again` are distinct although they share a
    // path.
    auto again = SceneManager::LoadScene("Lobby", LoadSceneParameters(LoadSceneMode::Single));
    EXPECT_FALSE(lobby->IsValid()) << "a single load unloads every other scene";
    EXPECT_FALSE(battle->IsValid());
    EXPECT_EQ(_unloaded.size(), 2u) << "one notification per unloaded scene";
    EXPECT_TRUE(inLobby->IsDestroyed()) << "a scene's objects go with it";
    EXPECT_FALSE(keeper->IsDestroyed()) << "persistent objects stay";
    EXPECT_NE(again, lobby) << "each load is a new scene value";
    EXPECT_FALSE(SceneManager::SetActiveScene(lobby)) << "an unloaded scene cannot become active";
}

TEST_F(SceneManagerTest, HeldBackAsyncLoadWaitsAtNinetyPercentUntilAllowed) {
    auto request = SceneManager::LoadSceneAsync("Lobby", LoadSceneParameters());
    ASSERT_TRUE(request);
    // Set before a frame runs; otherwise the load could activate in the first one.
    request->SetAllowSceneActivation(false);
    auto scene = SceneManager::GetSceneAt(SceneManager::SceneCount() - 1);
    EXPECT_EQ(scene, request->TargetScene()) << "the scene joins the list as the last one";
    EXPECT_TRUE(scene->IsValid());
    EXPECT_FALSE(scene->IsLoaded());
    // Several frames pass to show that the request is held by the flag and not merely slow: once
    // allowed, it finishes in a single frame.
    Player::RunFrames(3);
    EXPECT_FALSE(request->IsDone());
    EXPECT_FLOAT_EQ(request->Progress(), 0.9f);
    request->SetAllowSceneActivation(true);
    Player::RunFrame();
    EXPECT_TRUE(request->IsDone());
    EXPECT_TRUE(scene->IsLoaded());
    EXPECT_EQ(SceneManager::GetActiveScene(), scene);
}

TEST_F(SceneManagerTest, WaitForCompletionActivatesAHeldBackLoadOnTheSpot) {
    auto request = SceneManager::LoadSceneAsync("Lobby", LoadSceneParameters());
    request->SetAllowSceneActivation(false);
    // No frame is run here and the flag stays false, so the wait itself has to carry the load
    // through activation. Were it to respect the flag, nothing would ever end the wait.
    request->WaitForCompletion();
    EXPECT_TRUE(request->IsDone());
    EXPECT_TRUE(request->TargetScene()->IsLoaded());
}

TEST_F(SceneManagerTest, CancelledLoadLeavesTheListUnloadedAndNeverActivates) {
    auto lobby = SceneManager::LoadScene("Lobby", LoadSceneParameters());
    // The default parameters mean a single load here, so activation would unload the lobby. That
    // makes the surviving lobby evidence that the cancelled load had no late effect.
    auto request = SceneManager::LoadSceneAsync("Battle", LoadSceneParameters());
    request->SetAllowSceneActivation(false);
    Player::RunFrames(2);
    EXPECT_TRUE(SceneManager::CancelLoadAsync(*request));
    // The request still gives access to its scene after the cancel, so the test can watch that
    // scene stay unloaded.
    const auto battle = request->TargetScene();
    EXPECT_EQ(SceneManager::SceneCount(), 1) << "the pending scene left the list";
    EXPECT_FALSE(battle->IsValid());
    EXPECT_TRUE(request->IsDone());
    // Allowing activation, waiting and running frames are the ways a held-back load gets finished
    // elsewhere; none may revive a cancelled one.
    request->SetAllowSceneActivation(true);
    request->WaitForCompletion();
    Player::RunFrames(2);
    EXPECT_FALSE(battle->IsLoaded()) << "a cancelled load never activates";
    EXPECT_TRUE(lobby->IsLoaded()) << "so its Single mode unloaded nothing";
    EXPECT_EQ(SceneManager::GetActiveScene(), lobby);
    EXPECT_TRUE(_unloaded.empty()) << "a scene never loaded is not reported unloaded";
    EXPECT_FALSE(SceneManager::CancelLoadAsync(*request)) << "once only";
    // Additive, so that the lobby stays loaded and the finished request is tested without side
    // effects on it.
    auto finished = SceneManager::LoadSceneAsync("Battle", LoadSceneParameters(LoadSceneMode::Additive));
    Player::RunFrames(2);
    ASSERT_TRUE(finished->IsDone());
    EXPECT_FALSE(SceneManager::CancelLoadAsync(*finished)) << "a finished load is not undone";
    EXPECT_TRUE(finished->TargetScene()->IsLoaded());
}

TEST_F(SceneManagerTest, PendingRequestsFinishInPriorityOrder) {
    auto low = SceneManager::LoadSceneAsync("Lobby", LoadSceneParameters(LoadSceneMode::Additive));
    auto high = SceneManager::LoadSceneAsync("Battle", LoadSceneParameters(LoadSceneMode::Additive));
    // Raised after both requests were queued, so priority has to override the queue order. With no
    // scene loaded yet, whichever activates first becomes the active scene; in queue order that
    // would be the lobby.
    high->SetPriority(100);
    Player::RunFrame();
    EXPECT_EQ(SceneManager::GetActiveScene(), high->TargetScene())
        << "the higher priority activated first, so it became the active scene";
}

TEST_F(SceneManagerTest, AsyncUnloadNotifiesOnceAndRefusesTheLastOrAnUnloadedScene) {
    auto lobby = SceneManager::LoadScene("Lobby", LoadSceneParameters());
    EXPECT_FALSE(SceneManager::UnloadSceneAsync(lobby)) << "the last loaded scene cannot be unloaded";
    // A second loaded scene lifts the refusal, since unloading the lobby no longer leaves the
    // engine without one.
    auto battle = SceneManager::LoadScene("Battle", LoadSceneParameters(LoadSceneMode::Additive));
    auto request = SceneManager::UnloadSceneAsync(lobby);
    ASSERT_TRUE(request);
    EXPECT_TRUE(lobby->IsValid()) << "the unload happens in a later frame";
    Player::RunFrame();
    EXPECT_TRUE(request->IsDone());
    EXPECT_FALSE(lobby->IsValid());
    ASSERT_EQ(_unloaded.size(), 1u);
    EXPECT_EQ(_unloaded[0], lobby);
    EXPECT_EQ(SceneManager::GetActiveScene(), battle) << "the active scene moves to a loaded one";
    EXPECT_FALSE(SceneManager::UnloadSceneAsync(lobby));

    // The next load replaces the battle scene, which would add a second entry to the list if the
    // handler were still registered.
    SceneManager::RemoveSceneUnloaded(_token);
    SceneManager::LoadScene("Lobby", LoadSceneParameters());
    EXPECT_EQ(_unloaded.size(), 1u) << "a removed handler is not called";
}

TEST_F(SceneManagerTest, ASceneNoLoadedBundleListsIsRefusedWithAnError) {
    EXPECT_FALSE(SceneManager::LoadSceneAsync("Nowhere", LoadSceneParameters()));
    EXPECT_FALSE(SceneManager::LoadScene("Nowhere", LoadSceneParameters()));
    // One error for each of the two refused calls, the asynchronous and the immediate one. The
    // count is taken before the third refusal below can add to it.
    EXPECT_EQ(Log().Count(engine::LogType::Error), 2u);
    // The lobby was listed by this bundle, so the refusal that follows comes from the unload and
    // not from an unknown name.
    _bundle->Unload(true);
    EXPECT_FALSE(SceneManager::LoadScene("Lobby", LoadSceneParameters())) << "an unloaded bundle lists nothing";
}

}  // namespace
}  // namespace qel::test
