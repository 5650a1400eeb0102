#pragma once

#include <stdexcept>
#include <string>

namespace qel {

// Raised where a base class has no implementation for an operation
// (for example the synchronous wait of an operation kind that has none).
class NotImplemented : public std::logic_error {
public:
    explicit NotImplemented(const std::string& message) : std::logic_error(message) {}
};

}  // namespace qel
