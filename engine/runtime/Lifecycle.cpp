#include "engine/runtime/Lifecycle.h"

#include "engine/bundle/AssetBundle.h"
#include "engine/editor/PlayerConnection.h"
#include "engine/net/Caching.h"
#include "engine/net/WebRequest.h"
#include "engine/render/CommandBufferPool.h"
#include "engine/render/GlobalTextures.h"
#include "engine/render/RenderTexturePool.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Player.h"
#include "engine/runtime/Resources.h"
#include "engine/runtime/Time.h"
#include "engine/threads/ThreadPool.h"

#include <algorithm>
#include <vector>

namespace qel::engine {

namespace {
uint32_t run = 0;  // bumped by Shutdown; main thread

std::vector<void (*)()>& LayerResets() {
    static std::vector<void (*)()> resets;  // kept across resets: registered once per process
    return resets;
}
}  // namespace

uint32_t Lifecycle::Run() { return run; }

void Lifecycle::Shutdown() {
    ++run;  // first: nothing pending from here on belongs to the next run
    const auto resets = LayerResets();
    for (auto it = resets.rbegin(); it != resets.rend(); ++it) (*it)();
    AssetBundle::UnloadAllAssetBundles(true);
    Player::Reset();
    PlayerConnection::Reset();  // after the world: components unregister from it as they are disabled
    GlobalTextures::Clear();
    RenderTexturePool::Reset();
    CommandBufferPool::Reset();
    Resources::Reset();
    WebRequest::ShutdownNetwork();
    ThreadPool::Shutdown();
}

void Lifecycle::ResetForTests() {
    Shutdown();
    WebRequest::RestartNetworkForTests();
    ThreadPool::Reset();
    AssetBundle::ClearObjectKinds();
    AssetBundle::ClearRefusedFileLoadsForTests();
    Caching::SetCacheRoot({});
    Application::Reset();
    Time::Reset();
}

void Lifecycle::AddLayerReset(void (*reset)()) {
    auto& resets = LayerResets();
    if (reset && std::find(resets.begin(), resets.end(), reset) == resets.end()) resets.push_back(reset);
}

}  // namespace qel::engine
