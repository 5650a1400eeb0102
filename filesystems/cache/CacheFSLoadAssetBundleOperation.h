#pragma once
// Loads one engine bundle from the cache: a cached copy at once, else an
// on-demand download first (unless on-demand download is off), through
// the game's decryption service for an encrypted bundle. When the engine
// cannot open the cached file, the file is checked (size and CRC) and, on
// the engine thread pool, read whole: an intact file gets a second load
// (from memory, or the decryption fallback), a damaged one is deleted so
// the next load fetches it again.
//
// Made unstarted by DefaultCacheFileSystem::LoadBundleFile; run by a bundle
// loader, which takes Result. Refers to the file system weakly; the pool's
// work item shares only its own state with this operation, so dropping the
// operation or the file system while it runs is safe. Main thread only,
// except the work item.

#include "filesystems/cache/CacheFSLoadBundleOperationBase.h"

#include <istream>
#include <memory>
#include <string>

namespace qel {

class DefaultCacheFileSystem;

namespace engine {
class AssetBundle;
class AssetBundleCreateRequest;
class ThreadPoolJob;
}  // namespace engine

class CacheFSLoadAssetBundleOperation : public CacheFSLoadBundleOperationBase {
public:
    CacheFSLoadAssetBundleOperation(const std::shared_ptr<DefaultCacheFileSystem>& fileSystem,
                                    const PackageBundle& bundle);
    ~CacheFSLoadAssetBundleOperation() override;

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    void InternalWaitForAsyncComplete() override;
    void InternalAbort() override { ReleaseLoad(); }
    void InternalFailed() override { ReleaseLoad(); }

private:
    // CheckFallback waits for the pool's check (and read) of a file the engine refused.
    enum class ESteps {
        None,
        CheckExist,
        DownloadFile,
        AbortDownload,
        LoadAssetBundle,
        CheckResult,
        CheckFallback,
        Done
    };
    struct FallbackWork;

    // Failed with the text (logged as an error when asked); nothing stays open.
    void Fail(std::string error, bool logError);
    // Lets go of the engine request, bundle, stream and pending check.
    void ReleaseLoad();
    // The recorded data file when cached (it may carry another extension than the current setting).
    std::string DataFilePath(DefaultCacheFileSystem& fileSystem) const;

    std::shared_ptr<engine::AssetBundleCreateRequest> _createRequest;  // written by LoadAssetBundle
    std::shared_ptr<engine::AssetBundle> _assetBundle;                 // written by LoadAssetBundle/CheckResult
    std::shared_ptr<std::istream> _managedStream;                      // from the decryption service
    std::shared_ptr<FallbackWork> _fallback;                           // shared with the work item
    std::shared_ptr<engine::ThreadPoolJob> _fallbackJob;               // the pool's check and read
    ESteps _steps = ESteps::None;
};

}  // namespace qel
