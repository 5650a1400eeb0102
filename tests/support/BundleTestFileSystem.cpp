/*
 * Serves bundle files from one folder as a file system for tests, and resolves a manifest's assets
 * to those bundles. The query turns an asset into bundle infos bound to the file system.
 * LoadBundleFile hands out an operation that checks the file, starts an engine load and wraps the
 * loaded bundle in a result. Sets of bundle names on the file system steer this path; the
 * operation reads its sets while it runs, not when it is created, so a test can still change them
 * in between.
 */
#include "tests/support/BundleTestFileSystem.h"

#include "core/filesystem/FSClearCacheFilesCompleteOperation.h"
#include "core/filesystem/FSInitializeCompleteOperation.h"
#include "core/manifest/AssetInfo.h"
#include "core/manifest/PackageManifest.h"
#include "core/utility/QelLogger.h"
#include "engine/bundle/AssetBundle.h"
#include "filesystems/bundle/AssetBundleResult.h"
#include "filesystems/bundle/RawBundleResult.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qel::test {

namespace {

// An asset load that never ends; a synchronous wait on it returns unfinished.
class StalledAssetOperation : public FSLoadAssetOperation {
protected:
    void InternalStart() override {}
    void InternalUpdate() override {}
    void InternalWaitForAsyncComplete() override {}
};

// The engine bundle's result as a faulty game bundle result wraps it.
class FaultyBundleResult : public AssetBundleResult {
public:
    FaultyBundleResult(IFileSystem& fileSystem, const PackageBundle& bundle,
                       std::shared_ptr<engine::AssetBundle> engine, bool stall)
        : AssetBundleResult(fileSystem, bundle, std::move(engine), nullptr), _stall(stall) {}

    // The flag picks the fault: false throws out of the call itself, so the caller gets no
    // operation, while true returns an operation whose own methods never change its status.
    std::shared_ptr<FSLoadAssetOperation> LoadAssetAsync(const std::shared_ptr<AssetInfo>& assetInfo) override {
        if (!_stall) throw std::runtime_error("Refused to load asset " + assetInfo->AssetPath());
        return std::make_shared<StalledAssetOperation>();
    }

private:
    bool _stall;
};

// Loads one file with the engine's asynchronous bundle load.
class TestLoadBundleOperation : public FSLoadBundleOperation {
public:
    TestLoadBundleOperation(std::shared_ptr<BundleTestFileSystem> fileSystem, const PackageBundle& bundle)
        : _fileSystem(std::move(fileSystem)), _bundle(&bundle) {}

protected:
    void InternalStart() override {
        // Comes before the file check, so a name in NoResult succeeds even with no file on disk.
        // Result is left unset.
        if (_fileSystem->NoResult.contains(_bundle->BundleName)) {
            SetStatus(EOperationStatus::Succeeded);
            return;
        }
        const std::string path = _fileSystem->GetBundleFilePath(*_bundle);
        if (!std::filesystem::exists(path)) {
            SetStatus(EOperationStatus::Failed);
            SetError("Not found bundle file : " + _bundle->BundleName);
            return;
        }
        // A raw bundle ends here without an engine request. InternalUpdate uses _request
        // unchecked, so it must only run while the operation has no final status.
        if (_bundle->BundleType() == EBuildBundleType::RawBundle) {
            Finish(std::make_shared<RawBundleResult>(*_fileSystem, *_bundle));
            return;
        }
        _request = engine::AssetBundle::LoadFromFileAsync(path);
    }
    void InternalUpdate() override {
        // Tested ahead of completion, so an abort wins even when the engine load is already done.
        if (AbortDownloadFile) {
            // As a download asked to stop: what already arrived is let go.
            if (_request->IsDone())
                if (const auto& bundle = _request->Bundle()) bundle->Unload(true);
            SetStatus(EOperationStatus::Failed);
            SetError("Abort download file !");
            return;
        }
        // A synchronous wait goes straight to Bundle() whatever IsDone says; otherwise updates
        // leave the status alone until the request is done. A null bundle then counts as a failed
        // load.
        if (IsWaitForAsyncComplete() || _request->IsDone()) {
            auto bundle = _request->Bundle();
            if (!bundle) {
                SetStatus(EOperationStatus::Failed);
                SetError("Failed to load bundle file : " + _bundle->BundleName);
                return;
            }
            const std::string& name = _bundle->BundleName;
            // A name in both sets stalls, because the stall flag decides inside
            // FaultyBundleResult. The bundle load itself still succeeds; the fault shows when an
            // asset is asked for.
            const bool stall = _fileSystem->StallAssetLoad.contains(name);
            if (stall || _fileSystem->ThrowOnAssetLoad.contains(name))
                Finish(std::make_shared<FaultyBundleResult>(*_fileSystem, *_bundle, bundle, stall));
            else Finish(std::make_shared<AssetBundleResult>(*_fileSystem, *_bundle, bundle, nullptr));
        }
    }
    // Spins until ExecuteWhileDone reports true, with no sleep or time limit of its own.
    void InternalWaitForAsyncComplete() override {
        while (!ExecuteWhileDone()) {}
    }

private:
    // The status goes last, so that whoever sees success also finds the result and full progress.
    // DownloadedBytes is the manifest's FileSize, not a count of bytes read.
    void Finish(std::shared_ptr<BundleResult> result) {
        Result = std::move(result);
        DownloadedBytes = _bundle->FileSize;
        DownloadProgress = 1.0f;
        SetStatus(EOperationStatus::Succeeded);
    }

    // Shared ownership keeps the file system alive as long as the operation, which reads its name
    // sets until the load ends.
    std::shared_ptr<BundleTestFileSystem> _fileSystem;
    // Not owned: the bundle passed to LoadBundleFile must outlive the operation.
    const PackageBundle* _bundle;
    std::shared_ptr<engine::AssetBundleCreateRequest> _request;
};

}  // namespace

std::shared_ptr<FSInitializeFileSystemOperation> BundleTestFileSystem::InitializeFileSystemAsync() {
    return std::make_shared<FSInitializeCompleteOperation>();
}

std::shared_ptr<FSClearCacheFilesOperation> BundleTestFileSystem::ClearCacheFilesAsync(
    const std::shared_ptr<const PackageManifest>&, const ClearCacheFilesOptions&) {
    return std::make_shared<FSClearCacheFilesCompleteOperation>();
}

// The counter rises before the refusal check, so a load that throws is counted too.
// shared_from_this needs the file system to be owned by a shared_ptr.
std::shared_ptr<FSLoadBundleOperation> BundleTestFileSystem::LoadBundleFile(const PackageBundle& bundle) {
    ++LoadCount;
    if (ThrowOnLoad.contains(bundle.BundleName)) throw std::runtime_error("Refused to load " + bundle.BundleName);
    return std::make_shared<TestLoadBundleOperation>(shared_from_this(), bundle);
}

// Ownership is by exclusion: a name is owned unless listed, whether or not its file exists.
bool BundleTestFileSystem::OwnsBundle(const PackageBundle& bundle) { return !Unowned.contains(bundle.BundleName); }

bool BundleTestFileSystem::Exists(const PackageBundle& bundle) {
    return std::filesystem::exists(GetBundleFilePath(bundle));
}

std::string BundleTestFileSystem::GetBundleFilePath(const PackageBundle& bundle) {
    return _root + "/" + bundle.BundleName;
}

// A file that cannot be opened gives an empty vector, the same as an empty file; Exists tells the
// two apart.
std::vector<uint8_t> BundleTestFileSystem::ReadBundleFileData(const PackageBundle& bundle) {
    std::ifstream in(GetBundleFilePath(bundle), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string BundleTestFileSystem::ReadBundleFileText(const PackageBundle& bundle) {
    std::ifstream in(GetBundleFilePath(bundle), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Both lookups that return bundle infos go through here, so an unowned bundle is logged and
// thrown, never returned.
BundleInfo TestBundleQuery::CreateBundleInfo(const PackageBundle& bundle) {
    if (!_fileSystem->OwnsBundle(bundle)) {
        QelLogger::Error("Can not found belong file system : " + bundle.BundleName);
        throw std::runtime_error("Can not found belong file system : " + bundle.BundleName);
    }
    return BundleInfo(_fileSystem, _manifest, bundle);
}

// The validity check has to come first, since ManifestAsset() is dereferenced right after it.
BundleInfo TestBundleQuery::GetMainBundleInfo(const AssetInfo& assetInfo) {
    if (assetInfo.IsInvalid()) throw std::logic_error("Should never get here !");
    return CreateBundleInfo(_manifest->GetMainPackageBundle(*assetInfo.ManifestAsset()));
}

std::vector<BundleInfo> TestBundleQuery::GetDependBundleInfos(const AssetInfo& assetInfo) {
    if (assetInfo.IsInvalid()) throw std::logic_error("Should never get here !");
    const auto& asset = *assetInfo.ManifestAsset();
    // Loading all assets takes what the whole main bundle depends on; other load methods take just
    // what this one asset depends on.
    const auto depends = assetInfo.LoadMethod == AssetInfo::ELoadMethod::LoadAllAssets
                             ? _manifest->GetBundleAllDependencies(_manifest->GetMainPackageBundle(asset))
                             : _manifest->GetAssetAllDependencies(asset);
    std::vector<BundleInfo> infos;
    infos.reserve(depends.size());
    // One unowned dependency throws out of the loop, so callers get the full list in the
    // manifest's order or nothing.
    for (const auto* bundle : depends) infos.push_back(CreateBundleInfo(*bundle));
    return infos;
}

std::string TestBundleQuery::GetMainBundleName(int32_t bundleID) {
    return _manifest->GetMainPackageBundle(bundleID).BundleName;
}

}  // namespace qel::test
