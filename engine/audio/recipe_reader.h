// Strict reading of one JSON object of a recipe: every value is checked for its type and
// range, a member nobody asked for is an error (it is most likely a typo), and each message
// names the member by its path, "tracks[2].voices[0].filter.cutoff: ...".
//
// Internal to the synthesizer. A refusal is thrown as RecipeError and caught at the
// synthesizer's API, which turns it into its error string.
#pragma once

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::synth {

struct RecipeError {
    std::string message;
};

// A closed or half-open span of allowed numbers.
struct Range {
    double min;
    double max;
    bool aboveMin = false;  // min itself is not allowed
};

class ObjectReader {
public:
    using Json = nlohmann::ordered_json;

    // `path` names the object in messages; "" is the recipe itself.
    ObjectReader(const Json& json, std::string path);

    bool Has(std::string_view key);
    double Number(std::string_view key, Range range);
    std::optional<double> OptionalNumber(std::string_view key, Range range);
    double Number(std::string_view key, Range range, double fallback) {
        return OptionalNumber(key, range).value_or(fallback);
    }
    // Required when there is no fallback.
    int Integer(std::string_view key, int min, int max, std::optional<int> fallback = std::nullopt);
    // Non-empty.
    std::string String(std::string_view key);
    std::optional<std::string> OptionalString(std::string_view key);
    // The index of the value among `names`; `fallback` when missing, or required if none.
    int Choice(std::string_view key, std::initializer_list<std::string_view> names,
               std::optional<int> fallback = std::nullopt);
    // A required array of at least one element.
    const Json& Array(std::string_view key);
    std::optional<ObjectReader> OptionalObject(std::string_view key);

    std::string PathOf(std::string_view key) const;
    [[noreturn]] void Fail(std::string_view key, const std::string& message) const;
    // Refuses members that were never asked for.
    void Finish() const;

private:
    const Json* Find(std::string_view key);

    const Json& _json;
    std::string _path;
    std::vector<std::string> _known;
};

}  // namespace engine::synth
