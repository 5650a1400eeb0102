/*
 * Provokes failures in loading, unloading, destroying and handle use, and compares the text that
 * comes out with a complete expected string. A table holds one lambda per failure, which reads its
 * text from an error, the log or an exception; the loop at the end runs each on a newly made
 * package with an empty log. The helpers return a marker such as "(no callback)" when nothing
 * arrives, so a silent failure shows up as a mismatch. Lambdas reach the package through their
 * argument or _package when they run, since the table is built while an earlier package is in
 * place.
 */
#include "core/operations/OperationSystem.h"
#include "core/resource/AllAssetsHandle.h"
#include "core/resource/AssetHandle.h"
#include "core/resource/RawFileHandle.h"
#include "core/resource/SceneHandle.h"
#include "core/resource/SubAssetsHandle.h"
#include "core/resource/UnloadAllAssetsOperation.h"
#include "core/resource/UnloadSceneOperation.h"
#include "tests/core/resource/ResourceTestBase.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qel::test {
namespace {

using engine::LogType;

// The failure texts of the resource layer, word for word: each case drives
// one failure path and returns the text the caller (or the log) got.
class FailureTextTest : public ResourceTestBase {
protected:
    std::string LastLogged(LogType type) {
        const auto messages = Log().Messages(type);
        return messages.empty() ? std::string("(nothing logged)") : messages.back();
    }
    // Catches std::exception and what derives from it; anything else thrown escapes and fails the
    // test.
    template <typename F>
    static std::string ThrownText(F&& call) {
        try {
            call();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(nothing thrown)";
    }
    // The callback writes to a local by reference, so the frames that deliver it must run before
    // the return. A load not done within four frames yields "(no callback)".
    std::string LoadAndCaptureError(const char* path) {
        std::string error = "(no callback)";
        auto handle = Manager().LoadAssetAsync(_package->Info(path), 0);
        handle->Completed().Add([&error](AssetHandle& h) { error = h.LastError(); });
        Frames(4);
        handle->Release();
        return error;
    }
};

TEST_F(FailureTextTest, EachFailurePathReportsItsExactText) {
    auto& probe = Make();
    // Taken from the package's own answer for an unknown path, so the log cases pin just the
    // prefix of each load call.
    const std::string nowhere = probe.Info("Assets/Nowhere.prefab")->Error();
    // An empty reason would reduce the expected logs to their bare prefixes, and a log that lost
    // its reason would still match.
    ASSERT_FALSE(nowhere.empty());
    const auto missing = [this] { return _package->Info("Assets/Nowhere.prefab"); };

    struct Case {
        const char* why;
        std::function<std::string(ResourceTestPackage&)> run;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"unload-all reaches a provider before its loads began",
         [this](ResourceTestPackage&) {
             // Unload-all is started before the load is requested, so it meets the new provider
             // while no bundle load has begun.
             OperationSystem::StartOperation("DefaultPackage", std::make_shared<UnloadAllAssetsOperation>(
                                                                   _package->Manager, UnloadAllAssetsOptions{}));
             return LoadAndCaptureError("Assets/Sword.prefab");
         },
         "Provider force destroyed during unload all assets !"},
        {"a provider destroyed before it was done",
         [this](ResourceTestPackage& package) {
             auto handle = Manager().LoadAssetAsync(package.Info("Assets/Sword.prefab"), 0);
             // Fetched while the handle is valid, because the text is read from the provider after
             // the unload has destroyed it.
             const auto provider = handle->Provider();
             handle->Release();  // before its first update: it idles
             Manager().TryUnloadUnusedAsset(package.Info("Assets/Sword.prefab"), 1);
             return provider->Error();
         },
         "User abort !"},
        {"a destroyed loader left registered hands out no result",
         [this](ResourceTestPackage& package) {
             auto first = Manager().LoadAssetAsync(package.Info("Assets/Sword.prefab"), 0);
             first->WaitForAsyncComplete();
             first->Release();
             const auto loader = Manager().TryGetBundleFileLoader("base.bundle");
             // Clears the provider's reference first; otherwise DestroyLoader throws the "ref is
             // not zero" text checked further down.
             loader->TryDestroyProviders();
             loader->DestroyLoader();  // and not removed from the map
             // The new request finds the loader still registered for base.bundle: done, but with
             // its result gone.
             return LoadAndCaptureError("Assets/Sword.prefab");
         },
         "Loaded bundle result is null !"},
        {"a file load that succeeds without a result",
         [this](ResourceTestPackage& package) {
             package.FileSystem->NoResult = {"base.bundle"};
             return LoadAndCaptureError("Assets/Sword.prefab");
         },
         "The bundle loader result is null ! base.bundle"},
        {"unloading the scene of a failed scene load",
         [this](ResourceTestPackage& package) {
             package.FileSystem->ThrowOnLoad = {"base.bundle"};
             auto scene = Manager().LoadSceneAsync(package.Info("Scenes/Lobby.level"), {}, false, 0);
             Frames(2);
             auto unload = scene->UnloadAsync();
             Frames(2);
             scene->Release();
             return unload->Error();
         },
         "Scene is invalid !"},
        {"a callback added to a released scene handle",
         [this](ResourceTestPackage& package) {
             auto scene = Manager().LoadSceneAsync(package.Info("Scenes/Lobby.level"), {}, false, 0);
             scene->Release();
             // This text ends in " !", while AssetHandle's in HandleTests is "AssetHandle is
             // invalid" without it. Both are matched in full, so the two cannot be unified
             // unnoticed.
             return ThrownText([&] { scene->Completed().Add([](SceneHandle&) {}); });
         },
         "SceneHandle is invalid !"},
        {"reading a handle whose provider unload-all destroyed",
         [this](ResourceTestPackage& package) {
             auto handle = Manager().LoadAssetAsync(package.Info("Assets/Sword.prefab"), 0);
             handle->WaitForAsyncComplete();
             OperationSystem::StartOperation("DefaultPackage", std::make_shared<UnloadAllAssetsOperation>(
                                                                   _package->Manager, UnloadAllAssetsOptions{}));
             Frames(2);
             // Called for its side effect: reading the status of a handle whose provider is gone
             // logs the warning.
             handle->Status();
             return LastLogged(LogType::Warning);
         },
         "Provider is destroyed : Assets/Sword.prefab"},
        {"destroying a loader whose file is loading",
         [this](ResourceTestPackage& package) {
             auto handle = Manager().LoadAssetAsync(package.Info("Assets/Sword.prefab"), 0);
             // One frame starts the file load without ending it. The handle also still holds a
             // reference here, so the expected text shows that the not-done check comes before the
             // reference check.
             Frame();
             const auto loader = Manager().TryGetBundleFileLoader("base.bundle");
             const std::string text = ThrownText([&] { loader->DestroyLoader(); });
             handle->Release();
             return text;
         },
         "Bundle file loader is not done : base.bundle"},
        {"destroying a loader that providers still reference",
         [this](ResourceTestPackage& package) {
             auto handle = Manager().LoadAssetAsync(package.Info("Assets/Sword.prefab"), 0);
             handle->WaitForAsyncComplete();
             const auto loader = Manager().TryGetBundleFileLoader("base.bundle");
             const std::string text = ThrownText([&] { loader->DestroyLoader(); });
             handle->Release();
             return text;
         },
         "Bundle file loader ref is not zero : base.bundle"},
        // The load calls log an invalid request with their own prefix.
        {"asset load log",
         [&, this](ResourceTestPackage&) {
             // Even an invalid request returns a handle, which is released in the same statement.
             Manager().LoadAssetAsync(missing(), 0)->Release();
             return LastLogged(LogType::Error);
         },
         "Failed to load asset ! " + nowhere},
        {"sub-assets load log",
         [&, this](ResourceTestPackage&) {
             Manager().LoadSubAssetsAsync(missing(), 0)->Release();
             return LastLogged(LogType::Error);
         },
         "Failed to load sub assets ! " + nowhere},
        {"all-assets load log",
         [&, this](ResourceTestPackage&) {
             Manager().LoadAllAssetsAsync(missing(), 0)->Release();
             return LastLogged(LogType::Error);
         },
         "Failed to load all assets ! " + nowhere},
        {"raw file load log",
         [&, this](ResourceTestPackage&) {
             Manager().LoadRawFileAsync(missing(), 0)->Release();
             return LastLogged(LogType::Error);
         },
         "Failed to load raw file ! " + nowhere},
        {"scene load log",
         [&, this](ResourceTestPackage&) {
             Manager().LoadSceneAsync(missing(), {}, false, 0)->Release();
             return LastLogged(LogType::Error);
         },
         "Failed to load scene ! " + nowhere},
        {"per-request unload log",
         [&, this](ResourceTestPackage&) {
             Manager().TryUnloadUnusedAsset(missing(), 1);
             return LastLogged(LogType::Error);
         },
         "Failed to unload asset ! " + nowhere},
    };
    for (const auto& c : cases) {
        // A new package per case, since some leave a destroyed loader registered or an unload-all
        // behind.
        auto& package = Make();
        // Cleared after Make, so that LastLogged can't pick up a message from set-up or from an
        // earlier case.
        Log().Clear();
        EXPECT_EQ(c.run(package), c.expected) << c.why;
    }
}

}  // namespace
}  // namespace qel::test
