// Overflow-checked size arithmetic, shared by every layer: element counts and
// sizes multiplied before anything is allocated or indexed. Each user keeps
// its own way of reporting failure (an exception, a zero size, false); the
// arithmetic is this one.
#pragma once

#include <cstddef>
#include <optional>

namespace kv {

// a * b, or nothing when the product does not fit a size_t.
constexpr std::optional<size_t> checked_mul(size_t a, size_t b) noexcept {
    size_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
    return product;
}

}  // namespace kv
