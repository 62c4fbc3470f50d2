/*
 * Turns a word of script text into a number by parsing it, then checking the result, and gives
 * either the value or nothing. Both readers accept a word only if the parse stopped at its very
 * end. Each refusal passes through one helper, which stores the message only when the caller gave
 * a place for it.
 */
#include "app/script_numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace app {

namespace {

std::string Quote(std::string_view word) { return "'" + std::string(word) + "'"; }

// A bound as a person writes it: 604800 rather than 6.048e+05.
std::string Bound(double value) {
    if (std::fabs(value) < 1e15 && value == std::trunc(value)) return std::to_string(static_cast<int64_t>(value));
    char buffer[32];
    // Narrowed to float so the shortest text is a float's: 0.1f prints as 0.1, not as the longer
    // digits of its double value.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value));
    return ec == std::errc() ? std::string(buffer, end) : std::to_string(value);
}

// Says why (when asked) and gives nothing.
std::nullopt_t Refuse(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return std::nullopt;
}

std::string Outside(std::string_view word, double min, double max) {
    return Quote(word) + " is outside " + Bound(min) + " to " + Bound(max);
}

std::string TooSmall(std::string_view word) {
    return Quote(word) + " is too close to 0 (use 0, or at least " +
           Bound(std::numeric_limits<float>::min()) + " either side of it)";
}

// Whether a word past a float's reach is so in size or in smallness.
bool TooSmallToRead(std::string_view word) {
    double wide = 0;
    auto [stop, ec] = std::from_chars(word.data(), word.data() + word.size(), wide);
    if (ec == std::errc()) return std::fabs(wide) < 1;
    // In 1e-400 the minus follows the e, so it is small; the leading minus of -1e400 comes before
    // it and does not count.
    const size_t exponent = word.find_first_of("eE");  // past a double too: the exponent says
    return exponent != std::string_view::npos && word.find('-', exponent) != std::string_view::npos;
}

}  // namespace

std::optional<int64_t> ReadInteger(std::string_view word, int64_t min, int64_t max, std::string* why) {
    const char* end = word.data() + word.size();
    int64_t value = 0;
    auto [stop, ec] = std::from_chars(word.data(), end, value);
    if (ec == std::errc() && stop == end && value >= min && value <= max) return value;
    if (ec == std::errc::result_out_of_range || (ec == std::errc() && stop == end))
        return Refuse(why, Quote(word) + " is outside " + std::to_string(min) + " to " + std::to_string(max));
    float number;
    // Parsed again only to word the refusal: 1.5 is not a whole number, while 1.5x stops early and
    // is no number.
    auto [numberStop, numberEc] = std::from_chars(word.data(), end, number);
    const bool decimal = numberEc != std::errc::invalid_argument && numberStop == end;
    return Refuse(why, Quote(word) + (decimal ? " is not a whole number" : " is not a number"));
}

std::optional<float> ReadNumber(std::string_view word, float min, float max, std::string* why) {
    const char* end = word.data() + word.size();
    float value = 0;
    auto [stop, ec] = std::from_chars(word.data(), end, value);
    if (ec == std::errc::invalid_argument || stop != end) return Refuse(why, Quote(word) + " is not a number");
    if (ec == std::errc::result_out_of_range)
        return Refuse(why, TooSmallToRead(word) ? TooSmall(word) : Outside(word, min, max));
    // Must precede the range check: nan compares false with both bounds and would pass it.
    if (!std::isfinite(value)) return Refuse(why, Quote(word) + " is not a finite number");
    if (value != 0 && !std::isnormal(value)) return Refuse(why, TooSmall(word));
    if (value < min || value > max) return Refuse(why, Outside(word, min, max));
    return value;
}

}  // namespace app
