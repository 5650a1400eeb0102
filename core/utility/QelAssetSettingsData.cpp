/*
 * Derives file names and folder roots from one settings object that is loaded on first use and
 * then shared. Every name passes through WithPrefix and every root through RootOf, and both ask
 * Instance for the settings on each call. A reset or reloaded asset therefore shows in the next
 * result, while strings handed out earlier keep the old values.
 */
#include "core/utility/QelAssetSettingsData.h"

#include "engine/runtime/Application.h"
#include "engine/runtime/Resources.h"

namespace qel {

namespace {
// Returns the slot itself by reference, so Instance and Reset change the same pointer.
std::shared_ptr<QelAssetSettings>& Cached() {
    static std::shared_ptr<QelAssetSettings> setting;
    return setting;
}

// With prefix "game", the body "base_1.0.bytes" becomes "game_base_1.0.bytes"; an empty prefix
// adds no underscore.
std::string WithPrefix(const std::string& body) {
    const std::string& prefix = QelAssetSettingsData::Instance()->PackageManifestPrefix;
    if (prefix.empty()) return body;
    return prefix + "_" + body;
}

// An empty folder name yields the base alone, without a trailing slash.
std::string RootOf(const std::string& base) {
    const std::string folder = QelAssetSettingsData::GetDefaultQelFolderName();
    if (folder.empty()) return base;
    return base + "/" + folder;
}
}  // namespace

const std::shared_ptr<QelAssetSettings>& QelAssetSettingsData::Instance() {
    auto& cached = Cached();
    // The pointer can be non-null while the engine object behind it is already destroyed, so both
    // states lead to a reload.
    if (!cached || cached->IsDestroyed()) {
        cached = engine::Resources::Load<QelAssetSettings>("QelAssetSettings");
        // The default object is cached like a loaded one, so Load is not tried again until Reset
        // is called or the object is destroyed.
        if (!cached) cached = std::make_shared<QelAssetSettings>();
    }
    return cached;
}

// References obtained from Instance refer to this slot and read null afterwards, until the next
// Instance call fills it again.
void QelAssetSettingsData::Reset() { Cached().reset(); }

std::string QelAssetSettingsData::GetDefaultQelFolderName() { return Instance()->DefaultQelFolderName; }

std::string QelAssetSettingsData::GetBuildReportFileName(const std::string& packageName,
                                                         const std::string& packageVersion) {
    return WithPrefix(packageName + "_" + packageVersion + ".report");
}

std::string QelAssetSettingsData::GetManifestBinaryFileName(const std::string& packageName,
                                                            const std::string& packageVersion) {
    return WithPrefix(packageName + "_" + packageVersion + ".bytes");
}

std::string QelAssetSettingsData::GetManifestJsonFileName(const std::string& packageName,
                                                          const std::string& packageVersion) {
    return WithPrefix(packageName + "_" + packageVersion + ".json");
}

std::string QelAssetSettingsData::GetPackageHashFileName(const std::string& packageName,
                                                         const std::string& packageVersion) {
    return WithPrefix(packageName + "_" + packageVersion + ".hash");
}

std::string QelAssetSettingsData::GetPackageVersionFileName(const std::string& packageName) {
    return WithPrefix(packageName + ".version");
}

std::string QelAssetSettingsData::GetDefaultCacheRoot() { return GetMobileCacheRoot(); }
std::string QelAssetSettingsData::GetDefaultBuiltinRoot() { return RootOf(engine::Application::StreamingAssetsPath()); }
std::string QelAssetSettingsData::GetMobileCacheRoot() { return RootOf(engine::Application::PersistentDataPath()); }
std::string QelAssetSettingsData::GetStandaloneMacCacheRoot() {
    return RootOf(engine::Application::PersistentDataPath());
}
std::string QelAssetSettingsData::GetStandaloneWinCacheRoot() { return RootOf(engine::Application::DataPath()); }
std::string QelAssetSettingsData::GetStandaloneLinuxCacheRoot() { return RootOf(engine::Application::DataPath()); }

std::string QelAssetSettingsData::GetEditorCacheRoot() {
    std::string data = engine::Application::DataPath();
    // Backslashes are unified first so that one search finds the last separator: with folder
    // "qel", "C:\proj\Assets" becomes "C:/proj/Assets", is cut to "C:/proj" and ends as
    // "C:/proj/qel".
    for (char& c : data)
        if (c == '\\') c = '/';
    const size_t slash = data.find_last_of('/');
    const std::string parent = slash == std::string::npos ? std::string() : data.substr(0, slash);
    return RootOf(parent);
}

}  // namespace qel
