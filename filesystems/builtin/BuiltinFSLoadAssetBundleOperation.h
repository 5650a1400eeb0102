#pragma once
// Loads a plain or encrypted engine bundle in place from the built-in
// folder: asynchronously, or synchronously when waited on before the load
// began. Waited on while the engine request runs, it warns once and takes
// the bundle at once. On failure nothing it opened stays open (the
// decryption stream included). Holds the file system strongly until done
// (the package owns it too) and refers to the caller's bundle record,
// which the bundle loader's manifest keeps alive. Main thread only.

#include "core/filesystem/FSLoadBundleOperation.h"

#include <istream>
#include <memory>

namespace qel {

class DefaultBuiltinFileSystem;
class PackageBundle;

namespace engine {
class AssetBundle;
class AssetBundleCreateRequest;
}  // namespace engine

class BuiltinFSLoadAssetBundleOperation : public FSLoadBundleOperation {
public:
    BuiltinFSLoadAssetBundleOperation(std::shared_ptr<DefaultBuiltinFileSystem> fileSystem,
                                      const PackageBundle& bundle);

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    void InternalWaitForAsyncComplete() override;
    void InternalAbort() override;

private:
    enum class ESteps { None = 0, LoadAssetBundle = 1, CheckResult = 2, Done = 3 };
    void Fail(std::string error);  // status, error and error log; the stream is closed

    std::shared_ptr<DefaultBuiltinFileSystem> _fileSystem;
    const PackageBundle* _bundle;
    std::shared_ptr<engine::AssetBundleCreateRequest> _createRequest;  // while the engine loads
    std::shared_ptr<engine::AssetBundle> _assetBundle;                 // handed to the result
    std::shared_ptr<std::istream> _managedStream;                      // encrypted only; handed to the result
    ESteps _steps = ESteps::None;
};

}  // namespace qel
