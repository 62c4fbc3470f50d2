// Strict reading and exact writing of the members of the game's JSON records and assets.
//
// Every reader takes the path of the value it looks at ("CurrentPowerUpDatas[2].LevelInfo")
// and on failure writes "<path>: <what is wrong>" into *error (when given) and returns false,
// so a caller can chain readers with && and hand the first problem up unchanged.
// Nothing here throws.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ToviRunner::Data::JsonFields {

using Json = nlohmann::ordered_json;

bool Parse(const std::string& text, Json& out, std::string* error);

// "<path>.<name>" and "<path>[<index>]".
std::string Member(const std::string& path, std::string_view name);
std::string Element(const std::string& path, size_t index);

bool Fail(const std::string& path, const std::string& problem, std::string* error);

// `value` is an object holding every member of `required`, any of `optional`, and no other
// member, in any order.
bool ExpectMembers(const Json& value, const std::string& path,
                   std::initializer_list<std::string_view> required, std::string* error,
                   std::initializer_list<std::string_view> optional = {});

// Each reads member `name` of `object` (already checked by ExpectMembers) into `out`.
bool ReadInt32(const Json& object, std::string_view name, const std::string& path, int32_t& out,
               std::string* error, int32_t min = std::numeric_limits<int32_t>::min(),
               int32_t max = std::numeric_limits<int32_t>::max());
bool ReadFloat(const Json& object, std::string_view name, const std::string& path, float& out,
               std::string* error, float min = std::numeric_limits<float>::lowest(),
               float max = std::numeric_limits<float>::max());
bool ReadBool(const Json& object, std::string_view name, const std::string& path, bool& out,
              std::string* error);
bool ReadArray(const Json& object, std::string_view name, const std::string& path, const Json*& out,
               std::string* error);

// An enumeration stored as its integer value, one of 0 .. count - 1.
template <typename Enum>
bool ReadEnum(const Json& object, std::string_view name, const std::string& path, int32_t count,
              Enum& out, std::string* error) {
    int32_t value = 0;
    if (!ReadInt32(object, name, path, value, error, 0, count - 1)) return false;
    out = static_cast<Enum>(value);
    return true;
}

// The shortest decimal that reads back as the same float, so 0.1f is written as 0.1 and
// not as the 0.10000000149011612 of its double.
double ForJson(float value);

}  // namespace ToviRunner::Data::JsonFields
