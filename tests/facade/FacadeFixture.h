#pragma once
// The facade over the game content of GameContentFixture (built-in v1,
// server v1 and v2): facades made through EasyPackage::Create, their tasks
// driven by real frames until done (bounded), progress reports recorded,
// and a restart that resets the library but keeps the folders.

#include "core/package/ResourceDownloaderOperation.h"
#include "engine/bundle/AssetObject.h"
#include "facade/EasyPackage.h"
#include "tests/filesystems/GameContentFixture.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qel::test {

class FacadeFixture : public GameContentFixture {
public:
    void SetUp() override {
        GameContentFixture::SetUp();
        LayOut();
    }

    // A library restart on the same folders: a new process, as far as the library can tell.
    void Restart() { GameContentFixture::SetUp(); }

    std::string CdnUrl() const { return _server ? _server->BaseUrl() : "http://127.0.0.1:1"; }
    std::shared_ptr<EasyPackage> Create() { return EasyPackage::Create(CdnUrl(), "pkg"); }
    // A facade whose offline start has finished.
    std::shared_ptr<EasyPackage> Started() {
        auto facade = Create();
        EXPECT_TRUE(Await(facade->WhenReady())) << "the offline start ends";
        return facade;
    }

    template <typename T>
    static bool Await(const Task<T>& task) {
        return WaitUntil([&] { return task.IsDone(); }, [] { Frame(); });
    }
    // The task's result once it ended; a task that never ends fails the test.
    template <typename T>
    static T Get(Task<T> task) {
        if (!Await(task)) ADD_FAILURE() << "the task never ends";
        if constexpr (std::is_void_v<T>) {
            if (task.IsDone()) task.Result();
        } else {
            return task.IsDone() ? task.Result() : T{};
        }
    }

    // The asset's payload through the facade's asynchronous load, or "null".
    static std::string LoadText(EasyPackage& facade, const std::string& location) {
        const auto object = Get(facade.LoadAsync<engine::AssetObject>(location));
        return object ? object->Text() : "null";
    }

    static std::string LastValidPath() { return CacheRoot() + "/ManifestFiles/LastValidPackageVersion.bytes"; }
    // The file's exact content, or "(none)".
    static std::string LastValid() {
        return std::filesystem::exists(LastValidPath()) ? ReadText(LastValidPath()) : "(none)";
    }

    // The server's current version becomes `version`, laid out with those contents.
    std::shared_ptr<const PackageManifest> Serve(const std::string& version, const std::vector<Content>& contents) {
        auto manifest = Version(version, contents);
        WriteVersionFiles(ServeRoot(), version);
        WriteBundles(ServeRoot(), *manifest);
        WriteText(ServeRoot() + "/pkg.version", version);
        return manifest;
    }
    // As Serve, with tags on the named bundles.
    std::shared_ptr<const PackageManifest> ServeTagged(const std::string& version, const std::vector<Content>& contents,
                                                       const std::map<std::string, std::vector<std::string>>& tags) {
        const auto plain = Version(version, contents);  // the bundle bytes
        auto draft = Draft(plain->AssetList, plain->BundleList);
        draft->PackageName = "pkg";
        draft->PackageVersion = version;
        for (auto& bundle : draft->BundleList)
            if (const auto it = tags.find(bundle.BundleName); it != tags.end()) bundle.Tags = it->second;
        _manifestBytes[version] = Encode(*draft);
        auto manifest = Build(*draft);
        WriteVersionFiles(ServeRoot(), version);
        WriteBundles(ServeRoot(), *manifest);
        WriteText(ServeRoot() + "/pkg.version", version);
        return manifest;
    }
    size_t VersionRequests() const { return _server->Requests("/pkg.version").size(); }

    struct Progress {
        std::vector<std::pair<float, std::string>> Reports;
        EasyPackage::ProgressCallback Callback() {
            return [this](float progress, const std::string& text) { Reports.emplace_back(progress, text); };
        }
        std::vector<std::string> Texts() const {
            std::vector<std::string> texts;
            for (const auto& report : Reports) texts.push_back(report.second);
            return texts;
        }
        std::pair<float, std::string> Last() const {
            return Reports.empty() ? std::pair<float, std::string>{} : Reports.back();
        }
    };
};

}  // namespace qel::test
