#pragma once
// A material: a named object that renderer settings can refer to. The CPU
// pipeline draws flat colours, so it carries no shader state. Main thread only.

#include "engine/runtime/Object.h"

#include <string>

namespace qel::engine {

class Material : public Object {
    QEL_ENGINE_OBJECT_TYPE(Material, Object)

    explicit Material(std::string name = {}) : Object(std::move(name)) {}
};

}  // namespace qel::engine
