#pragma once
// The steps the hash and manifest downloads share: nothing to do when the
// version's file is cached already; else one request (main or fallback URL
// by the failure count of the kind, never a time stamp) into a temporary
// name unique to this operation, a check of the bytes by the kind, and the
// rename into the cached name. A partial, refused or unverified file never
// takes the cached name, and two loads of one version never share a
// temporary file. Refers to the file system weakly; owned by its parent.
// Main thread only.

#include "core/operations/AsyncOperationBase.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class DefaultCacheFileSystem;
class NativeWebFileRequestOperation;

class DownloadPackageFileOperation : public AsyncOperationBase {
public:
    ~DownloadPackageFileOperation() override;

protected:
    DownloadPackageFileOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem, std::string packageVersion,
                                 int32_t timeout, const char* eventName);

    // --- What the kinds say ---
    virtual std::string RemoteFileName(const DefaultCacheFileSystem& fileSystem) const = 0;
    // Empty when the version cannot name a file in the manifest folder.
    virtual std::string CacheFilePath(const DefaultCacheFileSystem& fileSystem) const = 0;
    virtual int64_t MaxFileBytes() const = 0;
    // Checks the downloaded bytes at tempPath; false with an error text.
    virtual bool VerifyDownloadedFile(const DefaultCacheFileSystem& fileSystem, const std::string& tempPath,
                                      std::string& error) const = 0;

    void InternalStart() override;
    void InternalUpdate() override;
    void InternalAbort() override;

    const std::string& PackageVersionText() const { return _packageVersion; }

private:
    enum class ESteps { None = 0, CheckExist = 1, DownloadFile = 2, Done = 3 };
    void Fail(std::string error);  // status and error only

    std::weak_ptr<DefaultCacheFileSystem> _fileSystem;
    std::string _packageVersion;
    int32_t _timeout;
    std::shared_ptr<NativeWebFileRequestOperation> _webFileRequestOp;  // also in Children
    int32_t _requestCount = 0;                                         // read at the start
    ESteps _steps = ESteps::None;
    const char* _eventName;  // the failure counter's name of the kind
    std::string _tempPath;   // ours alone; removed on every way out
};

}  // namespace qel
