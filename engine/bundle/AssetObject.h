#pragma once
// An object loaded from a bundle container whose type has no registered
// object kind: it keeps the type text and the payload bytes as stored.
// Owned by whoever loaded it; the bundle destroys it when it unloads with
// its objects. Main thread only.

#include "engine/runtime/Object.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qel::engine {

class AssetObject : public Object {
    QEL_ENGINE_OBJECT_TYPE(AssetObject, Object)

    AssetObject(std::string name, std::string typeName, std::span<const uint8_t> bytes)
        : Object(std::move(name)), _typeName(std::move(typeName)), _bytes(bytes.begin(), bytes.end()) {}

    const std::string& TypeName() const { return _typeName; }  // the type text stored in the container
    const std::vector<uint8_t>& Bytes() const { return _bytes; }
    std::string Text() const { return std::string(_bytes.begin(), _bytes.end()); }

private:
    std::string _typeName;
    std::vector<uint8_t> _bytes;
};

}  // namespace qel::engine
