#pragma once

#include <charconv>
#include <cstdlib>

namespace engine {

// A float as the shortest decimal that reads back as the same float, widened to double so
// JSON shows 0.6 rather than 0.6000000238418579.
inline double JsonFloat(float value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer) - 1, value);
    if (ec != std::errc()) return static_cast<double>(value);
    *end = '\0';
    return std::strtod(buffer, nullptr);
}

}  // namespace engine
