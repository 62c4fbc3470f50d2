// Reading the four fields of a score document from a request body, with the checks that do
// not need the database: the right types, a score that is a whole number in [0, 2^31), a
// name of valid UTF-8 of at most 64 bytes without control characters, no other field.
#pragma once

#include "services_server/documents/score_store.h"

#include <nlohmann/json.hpp>

#include <string>

namespace services::server {

inline constexpr size_t kMaxNameBytes = 64;
inline constexpr int64_t kScoreLimit = int64_t{1} << 31;

// Fills fields from body; false with a message for the 400 answer. With requireAll every
// field must be present (an add), else at least one (a merge).
bool ReadScoreFields(const nlohmann::json& body, bool requireAll, ScoreFields* fields, std::string* error);

// A score value as JSON gives it: integral, finite, in range; false otherwise.
bool ReadScore(const nlohmann::json& value, int64_t* score);
bool IsValidName(std::string_view name);

// {"path":...,"documentId":...,"fields":{"id","facebook_id","score","name"},"rank"?} appended to out.
void AppendDocumentJson(std::string& out, const ScoreDocument& document);
// {"documents":[...]}
std::string DocumentsJson(const std::vector<ScoreDocument>& documents);
std::string DocumentJson(const ScoreDocument& document);

}  // namespace services::server
