// Location-keyed loads and releases: one kept handle per location.
#include "core/package/ResourcePackage.h"
#include "core/utility/QelLogger.h"
#include "facade/EasyPackage.h"

#include <algorithm>

namespace qel {

namespace {
using HandleList = std::vector<std::pair<std::string, std::shared_ptr<AssetHandle>>>;

// A linear scan with exact comparison over a list that keeps insertion order. The iterator is good
// only until the list next changes.
HandleList::iterator Find(HandleList& handles, const std::string& location) {
    return std::find_if(handles.begin(), handles.end(), [&](const auto& entry) { return entry.first == location; });
}
}  // namespace

bool EasyPackage::CheckReadyOrWarnSync() {
    // False during the offline start, and also after one that ended without an active manifest.
    if (_manifestReady) return true;
    QelLogger::Warning(
        "[EasyPackage] not ready yet (offline init still running). Use IsValid() to check, or await the async APIs.");
    return false;
}

void EasyPackage::StoreHandle(const std::string& location, const std::shared_ptr<AssetHandle>& handle) {
    const auto it = Find(_handles, location);
    if (it == _handles.end()) {
        _handles.emplace_back(location, handle);
        return;
    }
    // The newer load wins; a caller still awaiting the older one gets null.
    const auto old = std::exchange(it->second, handle);
    // The new handle is already in the list, so code run by this release finds it there. A handle
    // released elsewhere is no longer valid and is skipped.
    if (old && old->IsValid()) old->Release();
}

void EasyPackage::CaptureHandleError(const std::string& location, const std::shared_ptr<AssetHandle>& handle) {
    // A missing or unfinished handle says nothing yet, so the last error stays. A success clears
    // it, even when it came from another location.
    if (!handle || !handle->IsDone()) return;
    if (handle->Status() != EOperationStatus::Succeeded)
        _lastError = "Load(\"" + location + "\") failed: " + handle->LastError();
    else _lastError.clear();
}

std::shared_ptr<engine::Object> EasyPackage::Load(const std::string& location) {
    return Load<engine::Object>(location);
}

std::shared_ptr<AssetHandle> EasyPackage::LoadHandleSync(const std::string& location, const engine::Type* type) {
    if (!CheckReadyOrWarnSync()) return nullptr;
    auto handle = _package->LoadAssetSync(location, type);
    // Stored before its status is looked at, so a failed load also keeps its handle until it is
    // replaced or released.
    StoreHandle(location, handle);
    CaptureHandleError(location, handle);
    return handle;
}

Task<std::shared_ptr<AssetHandle>> EasyPackage::LoadHandleAsync(std::string location, const engine::Type* type) {
    const auto self = shared_from_this();  // alive across the awaits
    co_await AwaitReadyAsync();
    // Checked after the await because the offline start ends normally even when it failed; its end
    // alone proves no manifest.
    if (!IsLocallyAvailable()) {
        _lastError = "Package is not valid. Call NeedsUpdate()+StartDownload() first.";
        QelLogger::Error(_lastError);
        co_return nullptr;
    }
    auto handle = _package->LoadAssetAsync(location, type, 0);
    // Stored before the await, so a Release during the load can reach the handle.
    StoreHandle(location, handle);
    if (auto task = handle->Task()) co_await *task;
    CaptureHandleError(location, handle);
    co_return handle;
}

Task<void> EasyPackage::PreLoad(std::vector<std::string> locations, ProgressCallback onProgress) {
    const auto self = shared_from_this();
    co_await AwaitReadyAsync();
    if (!IsLocallyAvailable()) {
        _lastError = "Package is not valid, PreLoad aborted.";
        QelLogger::Error(_lastError);
        co_return;
    }
    if (locations.empty()) {
        if (onProgress) onProgress(1.0f, "PreLoad done (empty list)");
        co_return;
    }
    // Every load starts before any is awaited, so the scheduler runs them together.
    HandleList started;
    started.reserve(locations.size());
    for (const auto& location : locations) {
        // Empty names are left out of the total: "a", "", "b" reports 0.5, then 1.0, then the
        // closing 1.0. With only empty names the loop below never divides and just the closing
        // report is sent.
        if (location.empty()) continue;
        auto handle = _package->LoadAssetAsync(location, engine::TypeOf<engine::Object>(), 0);
        StoreHandle(location, handle);
        started.emplace_back(location, std::move(handle));
    }
    const size_t total = started.size();
    for (size_t i = 0; i < total; ++i) {
        // Awaited in list order, so a load that finishes early is reported only at its turn. The
        // list holds its own references, so a handle replaced by a duplicate location is still
        // there to await.
        if (auto task = started[i].second->Task()) co_await *task;
        if (onProgress)
            onProgress(static_cast<float>(static_cast<double>(i + 1) / static_cast<double>(total)), started[i].first);
    }
    if (onProgress) onProgress(1.0f, "PreLoad done");
}

void EasyPackage::Release(const std::string& location) {
    const auto it = Find(_handles, location);
    if (it == _handles.end()) return;
    const auto handle = it->second;
    // Erased before the release, so code that the release runs no longer finds this location; the
    // copy above keeps the handle alive.
    _handles.erase(it);
    if (handle && handle->IsValid()) handle->Release();
}

void EasyPackage::ReleaseAll() {
    // Taken out first: a release may run callbacks that touch the map.
    HandleList handles = std::move(_handles);
    // Loads started by a release callback go into this emptied list, and the loop below does not
    // touch them.
    _handles.clear();
    for (const auto& [location, handle] : handles)
        if (handle && handle->IsValid()) handle->Release();
}

}  // namespace qel
