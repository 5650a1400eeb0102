#pragma once
// A 128-bit identifier, as message channels name their messages. Its text
// form is 32 hex digits, optionally in the dashed 8-4-4-4-12 groups; the
// bytes are the digits in text order (that is also its wire form).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel::engine {

struct Guid {
    std::array<uint8_t, 16> Bytes{};

    // Null for anything but 32 hex digits (either case), bare or dashed.
    static std::optional<Guid> Parse(std::string_view text);
    // Lowercase, dashed: "e34a5702-dd35-3724-aa31-5fb8011f08c3".
    std::string ToString() const;
    bool IsEmpty() const;  // all zeros

    bool operator==(const Guid&) const = default;
};

struct GuidHash {
    size_t operator()(const Guid& guid) const noexcept;
};

}  // namespace qel::engine
