#pragma once
// A file-system class name plus named parameters, and the factory that
// creates the file system from them through an explicit registry of
// classes keyed by name.
//
// Parameters are applied in insertion order, all before OnCreate. Values
// are std::any: numbers and bools as any arithmetic type (read with ToBool,
// ToInt32, ToInt64), texts as std::string, services as a std::shared_ptr
// to their interface, possibly null (read with ToService). A value of the
// wrong kind throws std::bad_any_cast inside SetParameter; CreateFileSystem
// turns that into a logged error and no file system, so package
// initialisation fails instead of throwing.
//
// Keys (FileSystemParametersDefine) and who reads them:
//   FILE_VERIFY_LEVEL (EFileVerifyLevel) built-in, cache
//   FILE_VERIFY_MAX_CONCURRENCY (int, below 2 -> 1) built-in, cache
//   INSTALL_CLEAR_MODE (EUpgradeInstallClearMode) built-in, cache
//   REMOTE_SERVICES (IRemoteServices) cache, web remote
//   DECRYPTION_SERVICES (IDecryptionServices: built-in, cache;
//       IWebDecryptionServices: web server, web remote)
//   MANIFEST_SERVICES (IManifestRestoreServices) built-in, cache, web server, web remote
//   APPEND_FILE_EXTENSION (bool) built-in, cache
//   DISABLE_CATALOG_FILE (bool) built-in
//   DISABLE_NATIVE_WEB_CACHE (bool) web server, web remote
//   DISABLE_ONDEMAND_DOWNLOAD (bool) cache
//   DOWNLOAD_MAX_CONCURRENCY, DOWNLOAD_MAX_REQUEST_PER_FRAME,
//       DOWNLOAD_WATCH_DOG_TIME (int, below 2 -> 1) cache
//   RESUME_DOWNLOAD_MINIMUM_SIZE (int64), RESUME_DOWNLOAD_RESPONSE_CODES (int64 list) cache
//   VIRTUAL_WEBGL_MODE, VIRTUAL_DOWNLOAD_MODE (bool), VIRTUAL_DOWNLOAD_SPEED,
//       ASYNC_SIMULATE_MIN_FRAME, ASYNC_SIMULATE_MAX_FRAME (int) editor simulation
//   COPY_BUILDIN_PACKAGE_MANIFEST (bool), COPY_BUILDIN_PACKAGE_MANIFEST_DEST_ROOT (text),
//       UNPACK_FILE_SYSTEM_ROOT (text) built-in
//   COPY_LOCAL_FILE_SERVICES (ICopyLocalFileServices) built-in, cache
// Main thread only.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace qel {

class IFileSystem;
class IDecryptionServices;
class IRemoteServices;
class IWebDecryptionServices;

class FileSystemParameters {
public:
    using Factory = std::function<std::shared_ptr<IFileSystem>()>;

    // --- Default class names (the registered full names) ---
    static constexpr const char* DefaultEditorFileSystemClass = "qel::DefaultEditorFileSystem";
    static constexpr const char* DefaultBuiltinFileSystemClass = "qel::DefaultBuiltinFileSystem";
    static constexpr const char* DefaultCacheFileSystemClass = "qel::DefaultCacheFileSystem";
    static constexpr const char* DefaultWebServerFileSystemClass = "qel::DefaultWebServerFileSystem";
    static constexpr const char* DefaultWebRemoteFileSystemClass = "qel::DefaultWebRemoteFileSystem";

    FileSystemParameters(std::string fileSystemClass, std::string packageRoot);

    // --- Data ---
    const std::vector<std::pair<std::string, std::any>>& CreateParameters() const { return _createParameters; }
    const std::string& FileSystemClass() const { return _fileSystemClass; }
    const std::string& PackageRoot() const { return _packageRoot; }  // empty: the file system's default

    // A name added twice throws std::invalid_argument.
    void AddParameter(const std::string& name, std::any value);
    // The file system, or null after logging why.
    std::shared_ptr<IFileSystem> CreateFileSystem(const std::string& packageName) const;

    // --- Default parameter sets (their keys are added even when the value is none) ---
    static FileSystemParameters CreateDefaultEditorFileSystemParameters(const std::string& packageRoot);
    static FileSystemParameters CreateDefaultBuiltinFileSystemParameters(
        std::shared_ptr<IDecryptionServices> decryptionServices = nullptr, const std::string& packageRoot = {});
    static FileSystemParameters CreateDefaultCacheFileSystemParameters(
        std::shared_ptr<IRemoteServices> remoteServices,
        std::shared_ptr<IDecryptionServices> decryptionServices = nullptr, const std::string& packageRoot = {});
    static FileSystemParameters CreateDefaultWebServerFileSystemParameters(
        std::shared_ptr<IWebDecryptionServices> decryptionServices = nullptr, bool disableNativeWebCache = false);
    static FileSystemParameters CreateDefaultWebRemoteFileSystemParameters(
        std::shared_ptr<IRemoteServices> remoteServices,
        std::shared_ptr<IWebDecryptionServices> decryptionServices = nullptr, bool disableNativeWebCache = false);

    // --- Registry ---
    static void RegisterFileSystemClass(const std::string& className, Factory factory);
    static void UnregisterFileSystemClass(const std::string& className);
    static bool IsFileSystemClassRegistered(const std::string& className);

    // --- Reading values (for SetParameter) ---
    // From any arithmetic value or bool (and EFileVerifyLevel for the
    // integers); anything else throws std::bad_any_cast, an integer out of
    // range std::overflow_error.
    static bool ToBool(const std::any& value);
    static int32_t ToInt32(const std::any& value);
    static int64_t ToInt64(const std::any& value);
    // From a std::vector of any integer type.
    static std::vector<int64_t> ToInt64List(const std::any& value);
    static std::string ToText(const std::any& value);  // std::string or const char*
    // Null for an empty value, nullptr or a null pointer; the service for a
    // std::shared_ptr<T>; anything else throws std::bad_any_cast.
    template <typename T>
    static std::shared_ptr<T> ToService(const std::any& value) {
        if (!value.has_value() || value.type() == typeid(std::nullptr_t)) return nullptr;
        return std::any_cast<std::shared_ptr<T>>(value);
    }

private:
    std::vector<std::pair<std::string, std::any>> _createParameters;  // in insertion order
    std::string _fileSystemClass;
    std::string _packageRoot;
};

}  // namespace qel
