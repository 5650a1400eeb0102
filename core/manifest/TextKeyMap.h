#pragma once
// The lookup maps of a manifest: text keys to record indices, compared
// either exactly or ordinally without regard to case (each character's
// simple upper-case form, independent of culture).
//
// Keys are the texts of the manifest's own records, reached through the
// value (a record index) by KeyOf, so nothing is copied and a slot is eight
// bytes. The table is one flat array probed linearly: a read of 100,000
// assets builds several hundred thousand keys, and a node per key (as in
// std::unordered_map) dominated the read. Owned by its PackageManifest.
// Main thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace qel {

// The value no key maps to; Find's answer for an absent key.
inline constexpr uint32_t TextKeyNotFound = UINT32_MAX;

namespace detail {
size_t HashIgnoreCase(std::string_view text) noexcept;
bool EqualsIgnoreCase(std::string_view a, std::string_view b) noexcept;
}  // namespace detail

// KeyOf: a copyable callable, std::string_view(uint32_t value), giving the
// key text that was added with the value.
template <typename KeyOf>
class TextKeyMap {
public:
    static constexpr uint32_t NotFound = TextKeyNotFound;

    // Empties the map and sets its comparison and key source; room for
    // `capacity` keys before it grows.
    void Reset(size_t capacity, bool ignoreCase, KeyOf keyOf) {
        _ignoreCase = ignoreCase;
        _keyOf = keyOf;
        _size = 0;
        size_t slots = 8;
        while (slots / 4 * 3 < capacity) slots *= 2;
        _slots.assign(slots, Slot{});
    }

    // False (and nothing changed) when the key is present already. The key
    // must be what KeyOf gives for the value.
    bool TryAdd(std::string_view key, uint32_t value) { return TryAdd(key, Hash(key), value); }
    // The same in two halves, so that the cache misses of several keys can
    // overlap: hash and prefetch each, then add each.
    size_t Hash(std::string_view key) const {
        return _ignoreCase ? detail::HashIgnoreCase(key) : std::hash<std::string_view>{}(key);
    }
    void Prefetch(size_t hash) const {
        if (!_slots.empty()) __builtin_prefetch(&_slots[hash & (_slots.size() - 1)]);
    }
    bool TryAdd(std::string_view key, size_t hash, uint32_t value) {
        if (value == NotFound) throw std::logic_error("Should never get here !");
        if (_slots.empty() || _size + 1 > _slots.size() / 4 * 3) Grow();
        const uint32_t tag = TagOf(hash);
        const size_t mask = _slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = _slots[i];
            if (slot.Value == NotFound) {
                slot = Slot{tag, value};
                ++_size;
                return true;
            }
            if (Matches(slot, key, tag)) return false;
        }
    }

    // The value for the key, or NotFound.
    uint32_t Find(std::string_view key) const {
        if (_size == 0) return NotFound;
        const size_t hash = Hash(key);
        const uint32_t tag = TagOf(hash);
        const size_t mask = _slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = _slots[i];
            if (slot.Value == NotFound) return NotFound;
            if (Matches(slot, key, tag)) return slot.Value;
        }
    }
    bool Contains(std::string_view key) const { return Find(key) != NotFound; }

    size_t Size() const { return _size; }

private:
    struct Slot {
        uint32_t Tag = 0;           // the upper half of the key's hash
        uint32_t Value = NotFound;  // NotFound marks an empty slot
    };

    static uint32_t TagOf(size_t hash) { return static_cast<uint32_t>(static_cast<uint64_t>(hash) >> 32); }

    bool Matches(const Slot& slot, std::string_view key, uint32_t tag) const {
        if (slot.Tag != tag) return false;
        const std::string_view stored = _keyOf(slot.Value);
        return _ignoreCase ? detail::EqualsIgnoreCase(stored, key) : stored == key;
    }

    // Only when more keys come than were announced; the keys are hashed
    // again from their texts.
    void Grow() {
        std::vector<Slot> old = std::move(_slots);
        _slots.assign(old.empty() ? 8 : old.size() * 2, Slot{});
        const size_t mask = _slots.size() - 1;
        for (const Slot& slot : old) {
            if (slot.Value == NotFound) continue;
            size_t i = Hash(_keyOf(slot.Value)) & mask;
            while (_slots[i].Value != NotFound) i = (i + 1) & mask;
            _slots[i] = slot;
        }
    }

    std::vector<Slot> _slots;  // a power of two long, at most three quarters full
    size_t _size = 0;
    bool _ignoreCase = false;
    KeyOf _keyOf{};
};

}  // namespace qel
