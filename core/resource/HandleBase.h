#pragma once
// A caller's reference on one shared provider: reports the provider's
// status, error, progress, download status and task, and gives its
// reference back exactly once, in Release().
//
// Made only by providers (HandleFactory). The caller owns the handle
// (std::shared_ptr); the handle keeps its provider alive until Release()
// and counts in the provider's explicit RefCount, so dropping a handle
// without releasing it keeps the reference (unless the package tracks
// handles weakly). A released handle, or one whose provider was destroyed,
// is invalid: getters log one warning and return neutral values. Main
// thread only.

#include "core/operations/AsyncOperationBase.h"
#include "core/resource/DownloadStatus.h"
#include "core/utility/Event.h"
#include "engine/runtime/Object.h"
#include "engine/runtime/Type.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace qel {

class AssetInfo;
class ProviderOperation;

class HandleBase : public std::enable_shared_from_this<HandleBase> {
public:
    explicit HandleBase(std::shared_ptr<ProviderOperation> provider);
    virtual ~HandleBase() = default;
    HandleBase(const HandleBase&) = delete;
    HandleBase& operator=(const HandleBase&) = delete;

    // --- Reference ---
    void Release();
    void Dispose() { Release(); }
    bool IsValid() const;  // silent
    // IsValid, logging "Operation handle is released : " or "Provider is destroyed : " + path when not.
    bool IsValidWithWarning() const;
    const std::shared_ptr<AssetInfo>& GetAssetInfo() const { return _assetInfo; }
    // Null after Release(); still set when the provider was destroyed.
    const std::shared_ptr<ProviderOperation>& Provider() const { return _provider; }

    // --- The provider's state ---
    EOperationStatus Status() const;
    std::string LastError() const;
    float Progress() const;
    bool IsDone() const;
    std::optional<OperationTask> Task() const;  // empty when invalid
    DownloadStatus GetDownloadStatus() const;

    // --- Frame-stepped waiting ---
    bool MoveNext() const { return !IsDone(); }
    ProviderOperation* Current() const { return _provider.get(); }
    void Reset() {}

    // Raises the kind's completion callbacks; the provider calls it once, on completion.
    virtual void InvokeCallback() = 0;

protected:
    std::shared_ptr<AssetInfo> _assetInfo;         // the provider's request; kept after release
    std::shared_ptr<ProviderOperation> _provider;  // keeps the provider alive until Release
};

// True when the object is a T or a kind derived from it.
template <typename T>
bool IsObjectOfType(const engine::Object& object) {
    const engine::Type* type = object.GetType();
    const engine::Type* wanted = engine::TypeOf<T>();
    return type == wanted || type->IsSubclassOf(wanted);
}

// The Completed event of one handle kind: Add calls the callback at once
// when the provider is already done, and throws for an invalid handle.
template <typename THandle>
class HandleCompletedEvent {
public:
    using Callback = std::function<void(THandle&)>;

    HandleCompletedEvent(THandle& owner, Event<THandle&>& callbacks, const char* invalidText)
        : _owner(owner), _callbacks(callbacks), _invalidText(invalidText) {}

    EventToken Add(Callback callback) {
        if (!_owner.IsValid()) throw std::logic_error(_invalidText);
        if (!callback) throw std::invalid_argument("callback");
        if (_owner.IsDone()) {
            callback(_owner);
            return 0;
        }
        return _callbacks.Add(std::move(callback));
    }
    void Remove(EventToken token) {
        if (!_owner.IsValid()) throw std::logic_error(_invalidText);
        _callbacks.Remove(token);
    }

    // Delivers once. Taking the list also drops what the callbacks captured
    // (often the handle itself, which would otherwise keep itself alive). A
    // callback that throws is logged; the others still run.
    static void Raise(THandle& owner, Event<THandle&>& callbacks) {
        const auto taken = callbacks.Take();
        for (const auto& entry : taken) RaiseOne(entry.second, owner);
    }

private:
    static void RaiseOne(const Callback& callback, THandle& owner);

    THandle& _owner;
    Event<THandle&>& _callbacks;
    const char* _invalidText;
};

namespace detail {
void LogCallbackException(const std::exception& exception);
void LogUnknownCallbackException();
}  // namespace detail

template <typename THandle>
void HandleCompletedEvent<THandle>::RaiseOne(const Callback& callback, THandle& owner) {
    try {
        callback(owner);
    } catch (const std::exception& e) {
        detail::LogCallbackException(e);
    } catch (...) {
        detail::LogUnknownCallbackException();
    }
}

}  // namespace qel
