#pragma once
// Type descriptors: the engine's stand-in for a runtime type.
//
// TypeOf<T>() gives one descriptor per T for the life of the process, so
// descriptors compare by pointer. A descriptor carries the full name
// ("qel::engine::GameObject"), the short name ("GameObject") and the base
// type that T declared. Object kinds declare themselves with
// QEL_ENGINE_OBJECT_TYPE(Self, Base); a kind that does not declare itself
// reports its nearest declaring ancestor as its base. Descriptors are
// immutable once made; TypeOf is safe on any thread.

#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

namespace qel::engine {

class Type {
public:
    Type(std::string fullName, const Type* baseType);
    Type(const Type&) = delete;
    Type& operator=(const Type&) = delete;

    // --- Names ---
    const std::string& FullName() const { return _fullName; }  // with namespaces
    const std::string& Name() const { return _name; }          // without namespaces

    // --- Hierarchy ---
    const Type* BaseType() const { return _baseType; }
    // True when `other` is a base of this type, directly or further up; a
    // type is not a subclass of itself.
    bool IsSubclassOf(const Type* other) const;

    // The readable name of a C++ type as the compiler spells it.
    static std::string DemangledName(const std::type_info& info);
    // The part of a full name after its last "::" outside template arguments.
    static std::string ShortName(std::string_view fullName);

private:
    std::string _fullName;
    std::string _name;
    const Type* _baseType;  // never owned; descriptors live for the process
};

template <typename T>
const Type* TypeOf();

namespace detail {

template <typename T>
const Type* DeclaredBaseOf() {
    if constexpr (requires { typename T::TypeSelf; }) {
        if constexpr (!std::is_same_v<typename T::TypeSelf, T>)
            return TypeOf<typename T::TypeSelf>();  // T did not declare itself
        else if constexpr (requires { typename T::TypeBase; }) return TypeOf<typename T::TypeBase>();
    }
    return nullptr;
}

}  // namespace detail

template <typename T>
const Type* TypeOf() {
    if constexpr (!std::is_same_v<T, std::remove_cv_t<T>>) {
        return TypeOf<std::remove_cv_t<T>>();  // const T is the same type
    } else {
        static const Type type(Type::DemangledName(typeid(T)), detail::DeclaredBaseOf<T>());
        return &type;
    }
}

}  // namespace qel::engine

// Declares an Object kind's type; place it first in the class body (it
// leaves the access public).
#define QEL_ENGINE_OBJECT_TYPE(Self, Base)                                              \
public:                                                                                 \
    using TypeSelf = Self;                                                              \
    using TypeBase = Base;                                                              \
    const ::qel::engine::Type* GetType() const override {                               \
        static_assert(std::is_base_of_v<Base, Self>, #Self " must derive from " #Base); \
        return ::qel::engine::TypeOf<Self>();                                           \
    }
