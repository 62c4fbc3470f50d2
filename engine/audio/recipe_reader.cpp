/*
 * Checks the members of one JSON object and hands them out as typed values, throwing RecipeError
 * at the first bad one. The typed readers look members up through Find, which also notes the key
 * as known; Finish then refuses whatever was left unasked. So a caller has to make its lookups,
 * optional ones included, before it calls Finish. Nested objects get a reader of their own with a
 * longer path and need their own Finish.
 */
#include "engine/audio/recipe_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace engine::synth {

namespace {

std::string Format(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string Describe(Range range) {
    if (range.aboveMin)
        return "a number above " + Format(range.min) + " and up to " + Format(range.max);
    return "a number from " + Format(range.min) + " to " + Format(range.max);
}

bool Inside(double value, Range range) {
    // With aboveMin a range of 0 to 30 refuses 0 itself but takes 30; without it both ends are
    // allowed.
    if (range.aboveMin ? value <= range.min : value < range.min) return false;
    return value <= range.max;
}

}  // namespace

// Keeps a reference to the JSON, not a copy, so the document must outlive the reader.
ObjectReader::ObjectReader(const Json& json, std::string path)
    : _json(json), _path(std::move(path)) {
    if (!_json.is_object())
        throw RecipeError{(_path.empty() ? std::string("recipe") : _path) +
                          ": must be a JSON object"};
}

std::string ObjectReader::PathOf(std::string_view key) const {
    return _path.empty() ? std::string(key) : _path + "." + std::string(key);
}

void ObjectReader::Fail(std::string_view key, const std::string& message) const {
    throw RecipeError{PathOf(key) + ": " + message};
}

const ObjectReader::Json* ObjectReader::Find(std::string_view key) {
    // The key is noted even when the member is absent, so the message of Finish can list optional
    // members the recipe left out. Asking twice, as Has followed by Number does, adds it once.
    if (std::find(_known.begin(), _known.end(), key) == _known.end()) _known.emplace_back(key);
    auto it = _json.find(key);
    return it == _json.end() ? nullptr : &*it;
}

bool ObjectReader::Has(std::string_view key) { return Find(key) != nullptr; }

std::optional<double> ObjectReader::OptionalNumber(std::string_view key, Range range) {
    const Json* value = Find(key);
    if (!value) return std::nullopt;
    // Whole numbers pass too: 440 is read as 440.0.
    if (!value->is_number()) Fail(key, "must be " + Describe(range));
    double number = value->get<double>();
    if (!std::isfinite(number) || !Inside(number, range))
        Fail(key, "must be " + Describe(range) + ", got " + Format(number));
    return number;
}

double ObjectReader::Number(std::string_view key, Range range) {
    std::optional<double> number = OptionalNumber(key, range);
    if (!number) Fail(key, "is missing (" + Describe(range) + ")");
    return *number;
}

int ObjectReader::Integer(std::string_view key, int min, int max, std::optional<int> fallback) {
    std::string wanted =
        "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    const Json* value = Find(key);
    if (!value) {
        if (!fallback) Fail(key, "is missing (" + wanted + ")");
        return *fallback;
    }
    // A number written 4.0 is refused here, since the parser keeps it as floating point.
    if (!value->is_number_integer()) Fail(key, "must be " + wanted);
    // Read wide, so that 3000000000 is compared with the limits and refused instead of being
    // narrowed to an int first.
    long long number = value->get<long long>();
    if (number < min || number > max)
        Fail(key, "must be " + wanted + ", got " + std::to_string(number));
    return static_cast<int>(number);
}

std::optional<std::string> ObjectReader::OptionalString(std::string_view key) {
    const Json* value = Find(key);
    if (!value) return std::nullopt;
    if (!value->is_string() || value->get_ref<const std::string&>().empty())
        Fail(key, "must be a non-empty string");
    return value->get<std::string>();
}

std::string ObjectReader::String(std::string_view key) {
    std::optional<std::string> text = OptionalString(key);
    if (!text) Fail(key, "is missing (a string)");
    return *text;
}

int ObjectReader::Choice(std::string_view key, std::initializer_list<std::string_view> names,
                         std::optional<int> fallback) {
    std::string expected;
    for (std::string_view name : names) {
        if (!expected.empty()) expected += ", ";
        expected.append(1, '"').append(name).append(1, '"');
    }
    const Json* value = Find(key);
    if (!value) {
        if (!fallback) Fail(key, "is missing (one of " + expected + ")");
        return *fallback;
    }
    if (value->is_string()) {
        const std::string& text = value->get_ref<const std::string&>();
        int index = 0;
        // The order of names is the result: with "sine", "square" the text "square" gives 1.
        // Callers cast the index to an enum or compare it, so reordering a list changes its
        // meaning.
        for (std::string_view name : names) {
            if (text == name) return index;
            ++index;
        }
        Fail(key, "unknown value \"" + text + "\" (expected one of " + expected + ")");
    }
    Fail(key, "must be one of " + expected);
}

const ObjectReader::Json& ObjectReader::Array(std::string_view key) {
    const Json* value = Find(key);
    if (!value) Fail(key, "is missing (an array)");
    if (!value->is_array() || value->empty()) Fail(key, "must be an array of at least one element");
    return *value;
}

std::optional<ObjectReader> ObjectReader::OptionalObject(std::string_view key) {
    const Json* value = Find(key);
    if (!value) return std::nullopt;
    // A member that exists but is not an object throws from the constructor; only a missing one
    // gives nullopt.
    return ObjectReader(*value, PathOf(key));
}

void ObjectReader::Finish() const {
    for (auto it = _json.begin(); it != _json.end(); ++it) {
        if (std::find(_known.begin(), _known.end(), it.key()) != _known.end()) continue;
        std::string known;
        for (const std::string& name : _known) known += (known.empty() ? "" : ", ") + name;
        Fail(it.key(), "unknown member (expected: " + known + ")");
    }
}

}  // namespace engine::synth
