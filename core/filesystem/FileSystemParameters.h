#pragma once
// A file-system class name plus named parameters, and the factory that
// creates the file system from them through an explicit registry of
// classes keyed by name.
//
// Parameters are applied in insertion order, all before OnCreate. Values
// are std::any: numbers and bools as any arithmetic type (read with ToBool,
// ToInt32, ToInt64), texts as std::string, services as a std::shared_ptr
// of any class, possibly null (read with ToService). AddParameter stores a
// service through every service interface below that its class implements,
// so a game's own class is read as the interface a file system asks for.
// A value of the wrong kind throws std::bad_any_cast inside SetParameter
// (for services with a text naming both types); CreateFileSystem turns
// that into a logged error and no file system, so package initialisation
// fails instead of throwing.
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

#include "core/filesystem/ICopyLocalFileServices.h"
#include "core/filesystem/IDecryptionServices.h"
#include "core/filesystem/IRemoteServices.h"
#include "core/filesystem/IWebDecryptionServices.h"
#include "core/manifest/IManifestRestoreServices.h"

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace qel {

class IFileSystem;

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
    // A service object of any class, stored as ServiceValue() describes.
    template <typename T>
    void AddParameter(const std::string& name, std::shared_ptr<T> service) {
        AddParameter(name, ServiceValue(std::move(service)));
    }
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
    // std::shared_ptr<T> or a ServiceObject that implements T; anything
    // else throws ServiceKindError.
    template <typename T>
    static std::shared_ptr<T> ToService(const std::any& value) {
        if (!value.has_value() || value.type() == typeid(std::nullptr_t)) return nullptr;
        if (const auto* service = std::any_cast<std::shared_ptr<T>>(&value)) return *service;
        if (const auto* object = std::any_cast<ServiceObject>(&value)) {
            for (const std::any& view : object->Views)
                if (const auto* service = std::any_cast<std::shared_ptr<T>>(&view)) return *service;
        }
        throw ServiceKindError(typeid(T), value);
    }

    // --- Services ---
    // A service given as its own class, seen through each service interface
    // it implements (each view a std::shared_ptr<Interface> to the same object).
    struct ServiceObject {
        const std::type_info* Class = nullptr;  // the class it was given as
        std::vector<std::any> Views;
    };
    // A service of a class that implements none of the service interfaces
    // stays as given (a game's own file system may read its own interface).
    template <typename T>
    static std::any ServiceValue(std::shared_ptr<T> service) {
        ServiceObject object{&typeid(T), {}};
        AddView<IRemoteServices>(object, service);
        AddView<IDecryptionServices>(object, service);
        AddView<IWebDecryptionServices>(object, service);
        AddView<IManifestRestoreServices>(object, service);
        AddView<ICopyLocalFileServices>(object, service);
        if (object.Views.empty()) return std::any(std::move(service));
        return std::any(std::move(object));
    }
    // What ToService throws for a value that is not the asked service; a
    // std::bad_any_cast whose text names the interface and the value's type.
    class ServiceKindError : public std::bad_any_cast {
    public:
        ServiceKindError(const std::type_info& wanted, const std::any& value);
        const char* what() const noexcept override { return _message.c_str(); }

    private:
        std::string _message;
    };

private:
    template <typename I, typename T>
    static void AddView(ServiceObject& object, const std::shared_ptr<T>& service) {
        if constexpr (std::is_convertible_v<T*, I*>) object.Views.emplace_back(std::shared_ptr<I>(service));
    }

    std::vector<std::pair<std::string, std::any>> _createParameters;  // in insertion order
    std::string _fileSystemClass;
    std::string _packageRoot;
};

}  // namespace qel
