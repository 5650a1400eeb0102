// Writes a bundle, loads it back and checks the asset and the file's MD5;
// then starts the update facade offline on an empty application folder;
// then renders a frame with the screen grab.
#include "core/entry/QelLifecycle.h"
#include "core/package/ResourcePackage.h"
#include "core/utility/HashUtility.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AssetObject.h"
#include "engine/bundle/BundleContainerWriter.h"
#include "engine/render/RenderTexturePool.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Player.h"
#include "facade/EasyPackage.h"
#include "render/GrabScreenFeature.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

// The README's boot example, word for word: it must keep compiling.
// Runs as a coroutine on the main thread; the host calls engine::Player::RunFrame() in its loop.
qel::Task<void> Boot(bool& done) {
    auto assets = qel::EasyPackage::Create("https://cdn.example.com/game", "game");
    co_await assets->WhenReady();  // offline: the version shipped with the application
    // A version downloaded completely before comes back without the network.
    if (const std::string last = assets->ReadLastValidPackageVersion(); !last.empty())
        co_await assets->ActivateManifestVersionAsync(last);
    const std::string running = assets->UnderlyingPackage()->GetPackageVersion();
    if (co_await assets->NeedsUpdate()) {
        co_await assets->StartDownload(
            [](float progress, const std::string& text) { std::printf("\r%3.0f%% %s", progress * 100, text.c_str()); });
        if (!assets->LastError().empty()) {  // the newer manifest may stay active without its bundles
            std::printf("\nstaying on %s: %s\n", running.c_str(), assets->LastError().c_str());
            co_await assets->ActivateManifestVersionAsync(running);
        }
    }
    const auto title = co_await assets->LoadAsync<qel::engine::AssetObject>("Assets/ui/title.txt");
    std::printf("%s\n", title ? title->Text().c_str() : assets->LastError().c_str());
    done = true;
}

namespace {

bool BundleRoundTrip(const std::filesystem::path& folder) {
    using namespace qel::engine;
    const auto path = (folder / "qel-consumer.bundle").string();
    BundleContainerWriter writer;
    writer.AddObject("assets/hello.txt", "TextAsset", "hello");
    const uint32_t crc = writer.WriteToFile(path);
    const auto bundle = AssetBundle::LoadFromFile(path, crc);
    const auto text = bundle ? std::dynamic_pointer_cast<AssetObject>(bundle->LoadAsset("assets/hello.txt")) : nullptr;
    std::cout << (text ? text->Text() : "no asset") << " " << qel::HashUtility::FileMD5(path) << "\n";
    AssetBundle::UnloadAllAssetBundles(true);
    return text && text->Text() == "hello";
}

// No built-in files: the facade must come up initialised, without a manifest and without throwing.
bool OfflineStart(const std::filesystem::path& folder) {
    qel::engine::Application::SetStreamingAssetsPath((folder / "streaming").string());
    qel::engine::Application::SetPersistentDataPath((folder / "persist").string());
    qel::engine::Application::SetBuildGuid("consumer");
    const auto assets = qel::EasyPackage::Create("http://127.0.0.1:9", "game");
    // Frames as a game runs them, bounded by time: the start waits on a request and the thread pool.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!assets->IsInitDone() && std::chrono::steady_clock::now() < deadline) {
        qel::engine::Player::RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::cout << "offline start: " << (assets->IsInitDone() ? "done" : "not done")
              << (assets->IsLocallyAvailable() ? ", manifest active" : ", no manifest") << "\n";
    return assets->IsInitDone() && !assets->HasBuiltinAssets() && !assets->IsLocallyAvailable() &&
           assets->LastError().empty();
}

// The screen grab through the render library: one camera, its copy back in the pool afterwards.
bool GrabOneFrame() {
    using namespace qel::engine;
    RenderTextureDescriptor descriptor;
    descriptor.width = 4;
    descriptor.height = 4;
    Camera camera("main", std::make_shared<RenderTexture>(descriptor));
    auto asset = std::make_shared<ScriptableRendererData>();
    asset->AddFeature(std::make_shared<qel::GrabScreenFeature>());
    ScriptableRenderer(asset).RenderCameras({&camera});
    std::cout << "screen grab: " << RenderTexturePool::CountOut() << " textures out\n";
    return RenderTexturePool::CountOut() == 0 && !qel::GrabScreenFeature::GrabbedTexture();
}

}  // namespace

int main() {
    const auto folder = std::filesystem::temp_directory_path() / "qel-consumer";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const bool ok = BundleRoundTrip(folder) && OfflineStart(folder) && GrabOneFrame();
    qel::QelLifecycle::Shutdown();
    std::filesystem::remove_all(folder);
    return ok ? 0 : 1;
}
