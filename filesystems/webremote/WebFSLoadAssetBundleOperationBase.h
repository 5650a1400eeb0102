#pragma once
// The bundle load both web file systems share: one web bundle loader (a
// child, made on the first update by the file system's kind), its
// progress copied each update, and its engine bundle handed out as a
// WebAssetBundleResult. Synchronous completion is refused: a web build
// cannot block on a transfer, so the wait fails the load and aborts the
// loader. AbortDownloadFile aborts the loader's request and fails the load
// ("Abort download file !"), so nothing waits on a load that retries.
// Refers to its file system weakly (the package owns it); owned by the
// caller. Main thread only.

#include "core/filesystem/FSLoadBundleOperation.h"
#include "core/manifest/PackageBundle.h"

#include <memory>
#include <string>

namespace qel {

class IFileSystem;
class LoadWebAssetBundleOperation;

class WebFSLoadAssetBundleOperationBase : public FSLoadBundleOperation {
public:
    enum class ESteps { None = 0, LoadWebAssetBundle = 1, Done = 2 };

protected:
    WebFSLoadAssetBundleOperationBase(std::weak_ptr<IFileSystem> fileSystem, const PackageBundle& bundle);

    // The loader of this kind, unstarted, or null after setting error.
    virtual std::shared_ptr<LoadWebAssetBundleOperation> CreateLoader(IFileSystem& fileSystem, std::string& error) = 0;
    virtual const char* OperationName() const = 0;   // in the null-bundle text
    virtual const char* FileSystemName() const = 0;  // in the raw-read refusal

    void InternalStart() override;
    void InternalUpdate() override;
    void InternalWaitForAsyncComplete() override;

    PackageBundle _bundle;               // a copy for the loader, which may outlive the manifest
    const PackageBundle* _bundleRecord;  // the caller's manifest record, handed to the result

private:
    void Fail(std::string error);  // status and error only

    std::weak_ptr<IFileSystem> _fileSystem;
    std::shared_ptr<LoadWebAssetBundleOperation> _loadWebAssetBundleOp;  // also in Children
    ESteps _steps = ESteps::None;
};

}  // namespace qel
