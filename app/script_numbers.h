// Numbers in scenario scripts: one reader that both checks a word and converts it, so what
// passed the check is exactly what runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// The whole of `word` as a decimal integer within [min, max]: digits with an optional '-'
// (no '+', no spaces, no hexadecimal). On failure nothing, and *why (when given) says what
// is wrong with the word: "'1.5' is not a whole number", "'99' is outside 0 to 10".
std::optional<int64_t> ReadInteger(std::string_view word, int64_t min, int64_t max, std::string* why);

// The whole of `word` as a decimal number within [min, max], as the nearest float. Refused
// besides words that are no number: inf and nan, anything outside the range, and a number
// other than 0 too close to 0 for a float's full precision (a subnormal float, or one that
// would come out as 0): the game's arithmetic is not meant for them.
std::optional<float> ReadNumber(std::string_view word, float min, float max, std::string* why);

}  // namespace app
