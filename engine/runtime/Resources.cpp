/*
 * Keeps a process-wide table from names to strongly held objects; registering a name again
 * replaces its entry.
 */
#include "engine/runtime/Resources.h"

#include "engine/runtime/Object.h"

#include <unordered_map>

namespace qel::engine {

namespace {
std::unordered_map<std::string, std::shared_ptr<Object>>& Table() {
    static std::unordered_map<std::string, std::shared_ptr<Object>> table;
    return table;
}
}  // namespace

void Resources::Register(const std::string& name, std::shared_ptr<Object> object) { Table()[name] = std::move(object); }

void Resources::Unregister(const std::string& name) { Table().erase(name); }

std::shared_ptr<Object> Resources::Load(const std::string& name) {
    auto it = Table().find(name);
    // The table's reference keeps a destroyed object allocated until its entry goes, so a non-null
    // pointer alone does not mean it is usable.
    if (it == Table().end() || !it->second || it->second->IsDestroyed()) return nullptr;
    return it->second;
}

void Resources::Reset() { Table().clear(); }

}  // namespace qel::engine
