#pragma once
// A hash map that iterates in insertion order.
//
// Lookups, insertion and removal by key cost what std::unordered_map's do;
// the order is a doubly linked list threaded through the map's own nodes
// (their addresses survive rehashing), so it costs no extra allocation.
// Used wherever iteration order is visible (callbacks, diagnostics lists,
// unload order), so that runs never depend on pointer hashing. Erasing an
// entry invalidates only iterators to that entry. Not thread-safe.

#include <cstddef>
#include <functional>
#include <iterator>
#include <unordered_map>
#include <utility>

namespace qel {

template <typename Key, typename Value, typename Hash = std::hash<Key>, typename KeyEqual = std::equal_to<Key>>
class InsertionOrderedMap {
    struct Slot;
    using Node = std::pair<const Key, Slot>;
    struct Slot {
        template <typename V>
        explicit Slot(V&& v) : value(std::forward<V>(v)) {}
        Value value;
        Node* prev = nullptr;
        Node* next = nullptr;
    };
    using Map = std::unordered_map<Key, Slot, Hash, KeyEqual>;

public:
    InsertionOrderedMap() = default;
    // Copies would carry links into the source's nodes.
    InsertionOrderedMap(const InsertionOrderedMap&) = delete;
    InsertionOrderedMap& operator=(const InsertionOrderedMap&) = delete;

    // Iterates (key, value) pairs of references, oldest first.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::pair<const Key&, const Value&>;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = value_type;

        const_iterator() = default;
        value_type operator*() const { return {_node->first, _node->second.value}; }
        const_iterator& operator++() {
            _node = _node->second.next;
            return *this;
        }
        const_iterator operator++(int) {
            auto copy = *this;
            ++*this;
            return copy;
        }
        bool operator==(const const_iterator& other) const { return _node == other._node; }

    private:
        friend class InsertionOrderedMap;
        explicit const_iterator(const Node* node) : _node(node) {}
        const Node* _node = nullptr;
    };

    const_iterator begin() const { return const_iterator(_head); }
    const_iterator end() const { return const_iterator(nullptr); }

    size_t size() const { return _map.size(); }
    bool empty() const { return _map.empty(); }
    void reserve(size_t count) { _map.reserve(count); }
    bool contains(const Key& key) const { return _map.contains(key); }

    // The value under the key, or null.
    Value* Find(const Key& key) {
        const auto it = _map.find(key);
        return it == _map.end() ? nullptr : &it->second.value;
    }
    const Value* Find(const Key& key) const {
        const auto it = _map.find(key);
        return it == _map.end() ? nullptr : &it->second.value;
    }

    // Adds at the end when the key is absent; returns the value under the
    // key and whether it was added.
    template <typename K, typename V>
    std::pair<Value&, bool> TryEmplace(K&& key, V&& value) {
        auto [it, added] = _map.try_emplace(std::forward<K>(key), std::forward<V>(value));
        if (added) Link(&*it);
        return {it->second.value, added};
    }

    // False when the key is absent.
    bool Erase(const Key& key) {
        // One lookup, as erase(key) has; erasing by iterator would walk the bucket again.
        auto node = _map.extract(key);
        if (node.empty()) return false;
        Unlink(node.mapped());
        return true;
    }

    void Clear() {
        _head = _tail = nullptr;
        _map.clear();
    }

private:
    void Link(Node* node) {
        node->second.prev = _tail;
        if (_tail) _tail->second.next = node;
        else _head = node;
        _tail = node;
    }
    void Unlink(const Slot& slot) {
        if (slot.prev) slot.prev->second.next = slot.next;
        else _head = slot.next;
        if (slot.next) slot.next->second.prev = slot.prev;
        else _tail = slot.prev;
    }

    Map _map;
    Node* _head = nullptr;  // oldest entry
    Node* _tail = nullptr;  // newest entry
};

}  // namespace qel
