/*
 * Checks parsed JSON strictly and turns each mismatch into a message that starts with the path of
 * the offending value. A caller parses the text, runs ExpectMembers on an object, and then reads
 * its members one by one; the readers rely on that order because they fetch members without
 * testing for them. Outputs are assigned only after a value has passed its checks. ForJson serves
 * the opposite direction and prepares floats for writing.
 */
#include "game/Data/json_fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ToviRunner::Data::JsonFields {

namespace {

// A value as an error message shows it: numbers, booleans and short strings as written,
// containers by their kind.
std::string Describe(const Json& value) {
    if (value.is_object() || value.is_array()) return std::string("an ") + value.type_name();
    // Invalid UTF-8 is replaced, because with the default handler dump() would throw while an
    // error is being reported.
    std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    constexpr size_t LONGEST = 40;
    // The limit counts bytes of the dumped text, including a string's quotes.
    if (text.size() > LONGEST) text = text.substr(0, LONGEST) + "...";
    return value.is_string() ? "the string " + text : text;
}

bool Contains(std::initializer_list<std::string_view> names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

template <typename Number>
std::string RangeProblem(const std::string& found, Number min, Number max) {
    // The callers have already ruled out values beyond the type's own maximum, so with that
    // maximum as the limit only the lower bound can have failed. An amount of -5 gives "-5 is
    // below 0"; a bar fill of 1.5 gives "1.5 is outside 0.0..1.0".
    if (max == std::numeric_limits<Number>::max())
        return found + " is below " + nlohmann::json(min).dump();
    return found + " is outside " + nlohmann::json(min).dump() + ".." + nlohmann::json(max).dump();
}

}  // namespace

bool Parse(const std::string& text, Json& out, std::string* error) {
    try {
        // When parse() throws, the assignment has not happened and `out` keeps its earlier value.
        out = Json::parse(text);
        return true;
    } catch (const Json::exception& e) {
        return Fail("", std::string("not valid JSON (") + e.what() + ")", error);
    }
}

std::string Member(const std::string& path, std::string_view name) {
    // Members of the top-level object have an empty path and get no leading dot.
    return path.empty() ? std::string(name) : path + "." + std::string(name);
}

std::string Element(const std::string& path, size_t index) {
    return path + "[" + std::to_string(index) + "]";
}

bool Fail(const std::string& path, const std::string& problem, std::string* error) {
    // The result is false even when no error string was given, so callers can write `return
    // Fail(...)`.
    if (error) *error = path.empty() ? problem : path + ": " + problem;
    return false;
}

bool ExpectMembers(const Json& value, const std::string& path,
                   std::initializer_list<std::string_view> required, std::string* error,
                   std::initializer_list<std::string_view> optional) {
    if (!value.is_object())
        return Fail(path, "expected an object, found " + Describe(value), error);
    // Unknown names are looked for before missing ones, so a misspelt member is reported under the
    // spelling found in the file, not as the absence of the right one.
    for (const auto& [name, member] : value.items()) {
        if (!Contains(required, name) && !Contains(optional, name))
            return Fail(path, "unexpected member \"" + name + "\"", error);
    }
    for (std::string_view name : required) {
        if (!value.contains(name))
            return Fail(path, "missing member \"" + std::string(name) + "\"", error);
    }
    return true;
}

bool ReadInt32(const Json& object, std::string_view name, const std::string& path, int32_t& out,
               std::string* error, int32_t min, int32_t max) {
    const Json& value = object.at(name);
    const std::string where = Member(path, name);
    // A number written with a fraction or exponent, such as 5.0, is stored as floating point and
    // is refused here even if its value is whole.
    if (!value.is_number_integer())
        return Fail(where, "expected an integer, found " + Describe(value), error);
    // Unsigned first: a value above INT64_MAX would wrap if read as signed.
    const bool fits = value.is_number_unsigned()
                          ? value.get<uint64_t>() <= static_cast<uint64_t>(INT32_MAX)
                          : value.get<int64_t>() >= INT32_MIN && value.get<int64_t>() <= INT32_MAX;
    // Checked before narrowing: 4294967296 would otherwise turn into 0 in 32 bits and pass as a
    // valid amount.
    if (!fits) return Fail(where, Describe(value) + " does not fit in 32 bits", error);
    const int32_t number = static_cast<int32_t>(value.get<int64_t>());
    if (number < min || number > max)
        return Fail(where, RangeProblem(Describe(value), min, max), error);
    out = number;
    return true;
}

bool ReadFloat(const Json& object, std::string_view name, const std::string& path, float& out,
               std::string* error, float min, float max) {
    const Json& value = object.at(name);
    const std::string where = Member(path, name);
    // Integers are accepted as well, so 10 reads the same as 10.0.
    if (!value.is_number())
        return Fail(where, "expected a number, found " + Describe(value), error);
    // The shortest text of FLT_MAX reads as a double just above it, which still rounds to
    // FLT_MAX; only from FLT_MAX + half a step up does a double round to infinity.
    constexpr double FLOAT_OVERFLOW = 0x1.ffffffp+127;
    const double number = value.get<double>();
    // Written as a negated "less than" so that NaN, for which every such comparison is false, is
    // refused along with values that are too large. It precedes the cast because a double beyond
    // the float range has no usable float value.
    if (!(std::fabs(number) < FLOAT_OVERFLOW))
        return Fail(where, Describe(value) + " does not fit in a float", error);
    const float single = static_cast<float>(number);
    // The limits apply to the rounded float: 1.00000001 becomes 1.0f and passes a maximum of 1.
    if (single < min || single > max)
        return Fail(where, RangeProblem(Describe(value), min, max), error);
    out = single;
    return true;
}

bool ReadBool(const Json& object, std::string_view name, const std::string& path, bool& out,
              std::string* error) {
    const Json& value = object.at(name);
    if (!value.is_boolean())
        return Fail(Member(path, name), "expected true or false, found " + Describe(value), error);
    out = value.get<bool>();
    return true;
}

bool ReadArray(const Json& object, std::string_view name, const std::string& path, const Json*& out,
               std::string* error) {
    const Json& value = object.at(name);
    if (!value.is_array())
        return Fail(Member(path, name), "expected an array, found " + Describe(value), error);
    // Points into `object` without copying, so it is valid only while that document lives and is
    // not modified.
    out = &value;
    return true;
}

double ForJson(float value) {
    char text[32];
    // Without a precision, to_chars writes the fewest digits that identify this float. Parsing
    // them as a double gives the value whose own shortest text is the same: 0.35f becomes "0.35"
    // and then the double 0.35, which ReadFloat rounds back to 0.35f.
    const auto written = std::to_chars(text, text + sizeof text, value);
    double shortest = value;
    std::from_chars(text, written.ptr, shortest);
    return shortest;
}

}  // namespace ToviRunner::Data::JsonFields
