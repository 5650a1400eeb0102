/*
 * Serves a package from a web root by turning package names and bundle names into paths, and those
 * paths into request URLs. Parameters and OnCreate set up the services and the root; the catalog
 * load then fills the record map through RecordCatalogFile, and OwnsBundle and Exists answer from
 * that map. The asynchronous calls only build operation objects that point back to this file
 * system. Path getters return plain paths, so a caller has to pass them through
 * ConvertToRequestURL before making a request.
 */
#include "filesystems/webserver/DefaultWebServerFileSystem.h"

#include "core/filesystem/FSClearCacheFilesCompleteOperation.h"
#include "core/filesystem/FSLoadBundleCompleteOperation.h"
#include "core/filesystem/FileSystemParameters.h"
#include "core/filesystem/FileSystemParametersDefine.h"
#include "core/manifest/PackageBundle.h"
#include "core/utility/NotImplemented.h"
#include "core/utility/PathUtility.h"
#include "core/utility/QelAssetSettingsData.h"
#include "core/utility/QelLogger.h"
#include "core/utility/StringUtility.h"
#include "core/web/WebRequestUtility.h"
#include "filesystems/webserver/WebServerFSInitializeOperation.h"
#include "filesystems/webserver/WebServerFSLoadAssetBundleOperation.h"
#include "filesystems/webserver/WebServerFSLoadPackageManifestOperation.h"
#include "filesystems/webserver/WebServerFSRequestPackageVersionOperation.h"

#include <cctype>
#include <string_view>

namespace qel {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

bool HasWebScheme(std::string_view root) {
    return StartsWithNoCase(root, "http://") || StartsWithNoCase(root, "https://");
}

// A name under a web root as URL path text: every byte but letters,
// digits, "-._~" and the folder separator is percent-escaped ('+', '#' and
// '?' as a file URL escapes them), so a space or '%' in a bundle name
// still names that file.
std::string EscapeFileName(std::string_view name) {
    constexpr char Hex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(name.size());
    for (const char c : name) {
        // The unsigned value keeps the shift and the table index in range for bytes above 0x7F,
        // which are negative where char is signed.
        const auto byte = static_cast<unsigned char>(c);
        // Explicit ASCII ranges keep the result independent of the C locale, unlike std::isalnum.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            escaped += c;
        } else {
            // The high four bits give the first digit and the low four the second: a space (0x20)
            // becomes "%20" and '%' (0x25) becomes "%25". Multi-byte characters are escaped byte
            // by byte.
            escaped += '%';
            escaped += Hex[byte >> 4];
            escaped += Hex[byte & 0x0F];
        }
    }
    return escaped;
}

}  // namespace

// Reserves room for 10000 entries in each map up front, so filling them up to that size causes no
// rehash. It is not a limit; larger catalogs still fit.
DefaultWebServerFileSystem::DefaultWebServerFileSystem() {
    _wrappers.reserve(10000);
    _webFilePathMapping.reserve(10000);
}

// shared_from_this needs the object to be owned by a std::shared_ptr already; on an object created
// any other way it throws std::bad_weak_ptr. The same holds for the other methods that build
// operations with it.
std::shared_ptr<FSInitializeFileSystemOperation> DefaultWebServerFileSystem::InitializeFileSystemAsync() {
    return std::make_shared<WebServerFSInitializeOperation>(shared_from_this());
}

std::shared_ptr<FSLoadPackageManifestOperation> DefaultWebServerFileSystem::LoadPackageManifestAsync(
    const std::string& packageVersion, int32_t timeout) {
    return std::make_shared<WebServerFSLoadPackageManifestOperation>(shared_from_this(), packageVersion, timeout);
}

std::shared_ptr<FSRequestPackageVersionOperation> DefaultWebServerFileSystem::RequestPackageVersionAsync(
    bool, int32_t timeout) {
    return std::make_shared<WebServerFSRequestPackageVersionOperation>(shared_from_this(), timeout);
}

std::shared_ptr<FSClearCacheFilesOperation> DefaultWebServerFileSystem::ClearCacheFilesAsync(
    const std::shared_ptr<const PackageManifest>&, const ClearCacheFilesOptions&) {
    return std::make_shared<FSClearCacheFilesCompleteOperation>();
}

std::shared_ptr<FSDownloadFileOperation> DefaultWebServerFileSystem::DownloadFileAsync(const PackageBundle&,
                                                                                       const DownloadFileOptions&) {
    throw NotImplemented("DefaultWebServerFileSystem::DownloadFileAsync");
}

// An unsupported type does not throw: the caller gets an operation carrying the error text, with
// the type shown as its number, and can handle it like other load results.
std::shared_ptr<FSLoadBundleOperation> DefaultWebServerFileSystem::LoadBundleFile(const PackageBundle& bundle) {
    const auto type = bundle.BundleType();
    if (type == EBuildBundleType::AssetBundle)
        return std::make_shared<WebServerFSLoadAssetBundleOperation>(shared_from_this(), bundle);
    return std::make_shared<FSLoadBundleCompleteOperation>(
        StringUtility::Format("{0} not support load bundle type : {1}", "DefaultWebServerFileSystem",
                              std::to_string(static_cast<int32_t>(type))));
}

// An unknown name is logged and otherwise ignored, so a mistyped parameter leaves the setting at
// its earlier value.
void DefaultWebServerFileSystem::SetParameter(const std::string& name, const std::any& value) {
    using Define = FileSystemParametersDefine;
    using P = FileSystemParameters;
    if (name == Define::DISABLE_NATIVE_WEB_CACHE) {
        _disableNativeWebCache = P::ToBool(value);
    } else if (name == Define::DECRYPTION_SERVICES) {
        _decryptionServices = P::ToService<IWebDecryptionServices>(value);
    } else if (name == Define::MANIFEST_SERVICES) {
        _manifestServices = P::ToService<IManifestRestoreServices>(value);
    } else {
        QelLogger::Warning("Invalid parameter : " + name);
    }
}

// An empty root selects the default folder for the package. This has to run before any path
// getter, since they all build on _webPackageRoot.
void DefaultWebServerFileSystem::OnCreate(const std::string& packageName, const std::string& packageRoot) {
    _packageName = packageName;
    _webPackageRoot = packageRoot.empty() ? GetDefaultWebPackageRoot(packageName) : packageRoot;
}

// The map is keyed by the GUID from the catalog but searched by the bundle's file hash, so a
// bundle is found only where the two strings are equal. Until the catalog has been recorded the
// answer is false for every bundle.
bool DefaultWebServerFileSystem::OwnsBundle(const PackageBundle& bundle) { return _wrappers.contains(bundle.FileHash); }

bool DefaultWebServerFileSystem::Exists(const PackageBundle& bundle) { return _wrappers.contains(bundle.FileHash); }

std::string DefaultWebServerFileSystem::GetBundleFilePath(const PackageBundle&) {
    throw NotImplemented("DefaultWebServerFileSystem::GetBundleFilePath");
}

std::vector<uint8_t> DefaultWebServerFileSystem::ReadBundleFileData(const PackageBundle&) {
    throw NotImplemented("DefaultWebServerFileSystem::ReadBundleFileData");
}

std::string DefaultWebServerFileSystem::ReadBundleFileText(const PackageBundle&) {
    throw NotImplemented("DefaultWebServerFileSystem::ReadBundleFileText");
}

std::string DefaultWebServerFileSystem::GetDefaultWebPackageRoot(const std::string& packageName) {
    return PathUtility::Combine(QelAssetSettingsData::GetDefaultBuiltinRoot(), packageName);
}

// The first call for a file hash fixes the path, root included, and later calls return that stored
// text. Bundles with the same hash therefore share one path. The file name comes from the bundle,
// not from the catalog record.
std::string DefaultWebServerFileSystem::GetWebFileLoadPath(const PackageBundle& bundle) {
    if (const auto found = _webFilePathMapping.find(bundle.FileHash); found != _webFilePathMapping.end())
        return found->second;
    std::string path = PathUtility::Combine(_webPackageRoot, bundle.FileName());
    _webFilePathMapping.emplace(bundle.FileHash, path);
    return path;
}

std::string DefaultWebServerFileSystem::GetWebPackageVersionFilePath() const {
    return PathUtility::Combine(_webPackageRoot, QelAssetSettingsData::GetPackageVersionFileName(_packageName));
}

std::string DefaultWebServerFileSystem::GetWebPackageHashFilePath(const std::string& packageVersion) const {
    return PathUtility::Combine(_webPackageRoot,
                                QelAssetSettingsData::GetPackageHashFileName(_packageName, packageVersion));
}

std::string DefaultWebServerFileSystem::GetWebPackageManifestFilePath(const std::string& packageVersion) const {
    return PathUtility::Combine(_webPackageRoot,
                                QelAssetSettingsData::GetManifestBinaryFileName(_packageName, packageVersion));
}

std::string DefaultWebServerFileSystem::GetCatalogBinaryFileLoadPath() const {
    return PathUtility::Combine(_webPackageRoot, "BuildinCatalog.bytes");
}

// Only the part after the root is escaped. Escaping the whole address would break it, since ':'
// would become "%3A", and a root that already holds escapes would have them escaped twice. For
// example, the root followed by "/a b" yields the root followed by "/a%20b". A path that does not
// begin with the exact root text is treated as a file path.
std::string DefaultWebServerFileSystem::ConvertToRequestURL(const std::string& path) const {
    // A web root is an address already; a file URL of it would name a local file.
    if (HasWebScheme(_webPackageRoot) && path.starts_with(_webPackageRoot))
        return _webPackageRoot + EscapeFileName(std::string_view(path).substr(_webPackageRoot.size()));
    return WebRequestUtility::ConvertToFileUrl(path);
}

bool DefaultWebServerFileSystem::RecordCatalogFile(const std::string& bundleGUID, BundleFileEntry wrapper) {
    // Checked first because emplace would silently keep the old entry, and the duplicate would go
    // unreported.
    if (_wrappers.contains(bundleGUID)) {
        QelLogger::Error("DefaultWebServerFileSystem has element : " + bundleGUID);
        return false;
    }
    _wrappers.emplace(bundleGUID, std::move(wrapper));
    return true;
}

}  // namespace qel
