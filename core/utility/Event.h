#pragma once
// A small multicast event: Add returns a token, Remove takes it back.
// Raise() calls the handlers of a snapshot, so a handler may add or remove
// handlers (itself included) while the event is raised.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace qel {

using EventToken = uint64_t;

template <typename... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    EventToken Add(Handler handler) {
        const EventToken token = ++_lastToken;
        _handlers.emplace_back(token, std::move(handler));
        return token;
    }
    void Remove(EventToken token) {
        for (auto it = _handlers.begin(); it != _handlers.end(); ++it) {
            if (it->first == token) {
                _handlers.erase(it);
                return;
            }
        }
    }
    void Clear() { _handlers.clear(); }
    bool Empty() const { return _handlers.empty(); }
    size_t Count() const { return _handlers.size(); }

    void Raise(Args... args) const {
        if (_handlers.empty()) return;
        const auto snapshot = _handlers;
        for (const auto& entry : snapshot) entry.second(args...);
    }

    // Takes every handler out (for one-shot delivery).
    std::vector<std::pair<EventToken, Handler>> Take() { return std::exchange(_handlers, {}); }

private:
    std::vector<std::pair<EventToken, Handler>> _handlers;  // in the order added
    EventToken _lastToken = 0;
};

}  // namespace qel
