#pragma once
// Named built-in resources the host registers at start-up (settings assets
// and the like); the system loads them by name.

#include <memory>
#include <string>

namespace qel::engine {

class Object;

class Resources {
public:
    static void Register(const std::string& name, std::shared_ptr<Object> object);
    static void Unregister(const std::string& name);
    // Null when nothing is registered under the name or the object was destroyed.
    static std::shared_ptr<Object> Load(const std::string& name);
    template <typename T>
    static std::shared_ptr<T> Load(const std::string& name) {
        return std::dynamic_pointer_cast<T>(Load(name));
    }
    static void Reset();  // tests
};

}  // namespace qel::engine
