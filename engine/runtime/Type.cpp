/*
 * Turns the compiler's mangled name into a readable full name and a short one, and tests ancestry
 * by walking base pointers.
 */
#include "engine/runtime/Type.h"

#include <cxxabi.h>

#include <cstdlib>

namespace qel::engine {

// _name is cut from _fullName after the move, so _fullName must stay declared before _name.
Type::Type(std::string fullName, const Type* baseType)
    : _fullName(std::move(fullName)), _name(ShortName(_fullName)), _baseType(baseType) {}

bool Type::IsSubclassOf(const Type* other) const {
    if (!other) return false;
    for (const Type* t = _baseType; t; t = t->_baseType)
        if (t == other) return true;
    return false;
}

std::string Type::DemangledName(const std::type_info& info) {
    int status = 0;
    // The demangler allocates this buffer with malloc, so the text is copied before the free; when
    // demangling fails, the raw name is used.
    char* demangled = abi::__cxa_demangle(info.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : info.name();
    std::free(demangled);
    return name;
}

std::string Type::ShortName(std::string_view fullName) {
    // "a::B<c::D>" is B<c::D>: separators inside template arguments do not count.
    size_t start = 0;
    int depth = 0;
    for (size_t i = 0; i < fullName.size(); ++i) {
        const char c = fullName[i];
        if (c == '<' || c == '(') ++depth;
        else if ((c == '>' || c == ')') && depth > 0) --depth;
        else if (c == ':' && depth == 0 && i + 1 < fullName.size() && fullName[i + 1] == ':') {
            // For "a::B<c::D>" start becomes 3 here, and the later "::" is skipped at depth 1.
            start = i + 2;
            ++i;
        }
    }
    return std::string(fullName.substr(start));
}

}  // namespace qel::engine
