/*
 * Turns request JSON into checked score fields and stored documents back into JSON text.
 * ReadScoreFields walks the body once, passing the score and the name to their own checks, and
 * stops at the first fault with a message. The writers append to one string, so a list of
 * documents is built without a temporary for each document. No state is kept between calls.
 */
#include "services_server/documents/score_fields.h"

#include "services_server/http/message.h"

#include <cmath>

namespace services::server {

// The JSON library counts unsigned values as integers too, so the unsigned test comes first and
// the integer branch sees only signed ones. On false, *score is left untouched.
bool ReadScore(const nlohmann::json& value, int64_t* score) {
    if (value.is_number_unsigned()) {
        auto v = value.get<uint64_t>();
        if (v >= static_cast<uint64_t>(kScoreLimit)) return false;
        *score = static_cast<int64_t>(v);
        return true;
    }
    if (value.is_number_integer()) {
        auto v = value.get<int64_t>();
        if (v < 0 || v >= kScoreLimit) return false;
        *score = v;
        return true;
    }
    if (value.is_number_float()) {
        // The game holds scores in 32-bit floats: a whole float is a score, 12.5 is not.
        double v = value.get<double>();
        // The range is tested before the cast because converting a double that does not fit
        // int64_t is undefined. 1e3 arrives as a float and reads as 1000.
        if (!std::isfinite(v) || v != std::floor(v) || v < 0 || v >= static_cast<double>(kScoreLimit)) return false;
        *score = static_cast<int64_t>(v);
        return true;
    }
    return false;
}

// The limit counts bytes, so 32 two-byte characters fill it; an empty name passes.
bool IsValidName(std::string_view name) {
    if (name.size() > kMaxNameBytes || !IsValidUtf8(name)) return false;
    // As unsigned char, the bytes of multi-byte characters are 0x80 or more and pass; a signed
    // char would make them negative and below 0x20.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

// On false, fields may already hold the values read before the fault, so the caller must not use
// them.
bool ReadScoreFields(const nlohmann::json& body, bool requireAll, ScoreFields* fields, std::string* error) {
    auto fail = [&](std::string why) {
        *error = std::move(why);
        return false;
    };
    for (const auto& [key, value] : body.items()) {
        if (key == "id") {
            if (!value.is_string()) return fail("\"id\" must be a string");
            fields->id = value.get<std::string>();
        } else if (key == "facebook_id") {
            if (!value.is_string()) return fail("\"facebook_id\" must be a string");
            fields->facebookId = value.get<std::string>();
        } else if (key == "score") {
            int64_t score = 0;
            if (!ReadScore(value, &score)) return fail("\"score\" must be a whole number from 0 to 2147483647");
            fields->score = score;
        } else if (key == "name") {
            if (!value.is_string() || !IsValidName(value.get_ref<const std::string&>()))
                return fail("\"name\" must be text of at most 64 bytes of UTF-8 without control characters");
            fields->name = value.get<std::string>();
        } else {
            return fail("unknown field \"" + key + "\"");
        }
    }
    // Presence is tested, not content: a score of 0 or an empty name counts as given.
    if (requireAll) {
        if (!fields->id || !fields->facebookId || !fields->score || !fields->name)
            return fail("a new document needs \"id\", \"facebook_id\", \"score\" and \"name\"");
    } else if (!fields->id && !fields->facebookId && !fields->score && !fields->name) {
        return fail("nothing to merge");
    }
    return true;
}

// Written by hand: building the same with JSON values took most of a top-list answer's time.
void AppendDocumentJson(std::string& out, const ScoreDocument& d) {
    out += "{\"path\":";
    AppendJsonString(out, std::string(kScoresCollection) + "/" + d.documentId);
    out += ",\"documentId\":";
    AppendJsonString(out, d.documentId);
    out += ",\"fields\":{\"id\":";
    AppendJsonString(out, d.userId);
    out += ",\"facebook_id\":";
    AppendJsonString(out, d.socialId);
    out += ",\"score\":" + std::to_string(d.score) + ",\"name\":";
    AppendJsonString(out, d.name);
    out += "}";
    // The rank key is left out when no place was read, rather than written as null.
    if (d.rank) out += ",\"rank\":" + std::to_string(*d.rank);
    out += "}";
}

std::string DocumentsJson(const std::vector<ScoreDocument>& documents) {
    std::string out = "{\"documents\":[";
    // The 200 bytes per document are only an estimate; longer documents make the string grow.
    out.reserve(64 + documents.size() * 200);
    for (size_t i = 0; i < documents.size(); ++i) {
        if (i) out.push_back(',');
        AppendDocumentJson(out, documents[i]);
    }
    return out + "]}";
}

std::string DocumentJson(const ScoreDocument& document) {
    std::string out;
    AppendDocumentJson(out, document);
    return out;
}

}  // namespace services::server
