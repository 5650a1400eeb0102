#pragma once

#include <stdexcept>
#include <string>

namespace qel {

// Raised when a value cannot be put into one of our binary encodings
// (a string or an array longer than its 16-bit count allows).
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace qel
