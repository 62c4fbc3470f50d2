/*
 * Serves the HTTP routes that add, merge and query score documents. RegisterDocumentRoutes binds
 * POST and PATCH under /v1/documents/ and POST /v1/query to the functions above it. Each of these
 * resolves the caller first, then checks the request and its JSON body, and only then calls the
 * shared ScoreStore; the first check that fails decides the response. A refusal by the store
 * becomes an error response through Refused.
 */
#include "services_server/documents/handlers.h"

#include "services_server/documents/score_fields.h"
#include "services_server/documents/score_store.h"

#include <memory>

namespace services::server {

namespace {

// Serves as the largest limit, the default limit and the longest id list. The error messages in
// Query spell out 100, and 128 for kMaxIdBytes, so they have to change along with the constants.
constexpr int kMaxLimit = 100;
constexpr size_t kMaxIdBytes = 128;

// Accepts 1 to 64 letters and digits. A slash fails, so a merge path cannot reach below the
// collection. The cast matters because isalnum is undefined for negative char values.
bool IsDocumentId(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

Response Refused(const Refusal& r) { return Response::Error(r.status, r.message); }

Response AddDocument(ScoreStore& store, Authenticator& auth, const Request& request, std::string_view path) {
    auto caller = CallerOf(request, auth);
    if (!caller) return Unauthorized();
    if (path != kScoresCollection)
        return Response::Error(400, "documents can only be added to " + std::string(kScoresCollection));
    std::string error;
    auto body = ParseJsonObject(request.body, &error);
    if (!body) return Response::Error(400, error);
    ScoreFields fields;
    if (!ReadScoreFields(*body, true, &fields, &error)) return Response::Error(400, error);
    WriteResult result = store.Add(*caller, fields);
    if (result.refused) return Refused(*result.refused);
    // 201 tells the client that the document is new; 200 means the store accepted the call without
    // creating one.
    return Response::JsonText(result.created ? 201 : 200, DocumentJson(result.document));
}

Response MergeDocument(ScoreStore& store, Authenticator& auth, const Request& request, std::string_view path) {
    auto caller = CallerOf(request, auth);
    if (!caller) return Unauthorized();
    std::string prefix = std::string(kScoresCollection) + "/";
    // The prefix test comes first, so substr never starts past the end of path. An empty id, from
    // a path ending in the slash, is refused by IsDocumentId.
    if (!path.starts_with(prefix) || !IsDocumentId(path.substr(prefix.size())))
        return Response::Error(400, "documents can only be merged at " + prefix + "<document id>");
    std::string error;
    auto body = ParseJsonObject(request.body, &error);
    if (!body) return Response::Error(400, error);
    ScoreFields fields;
    if (!ReadScoreFields(*body, false, &fields, &error)) return Response::Error(400, error);
    WriteResult result = store.Merge(*caller, std::string(path.substr(prefix.size())), fields);
    if (result.refused) return Refused(*result.refused);
    return Response::JsonText(200, DocumentJson(result.document));
}

// The queries of the game, and nothing else:
//   {"collection": C, "where": {"field": "id", "op": "==", "value": "..."}}
//   {"collection": C, "where": {"field": "facebook_id", "op": "in", "value": ["...", ...]}}
//   {"collection": C, "orderBy": {"field": "score", "direction": "desc"}, "limit": N}
// where C is "runner/game_data/scores", N is 1 to 100, and a where may also carry the orderBy
// and a limit. Results come best score first.
Response Query(ScoreStore& store, Authenticator& auth, const Request& request) {
    auto caller = CallerOf(request, auth);
    if (!caller) return Unauthorized();
    std::string error;
    auto body = ParseJsonObject(request.body, &error);
    if (!body) return Response::Error(400, error);
    // Unknown keys are refused rather than ignored, so a misspelt "limt" gives an error instead of
    // a silently unlimited query.
    for (const auto& [key, value] : body->items())
        if (key != "collection" && key != "where" && key != "orderBy" && key != "limit")
            return Response::Error(400, "unknown query key \"" + key + "\"");
    auto collection = body->find("collection");
    if (collection == body->end() || !collection->is_string() || collection->get<std::string>() != kScoresCollection)
        return Response::Error(400, "\"collection\" must be \"" + std::string(kScoresCollection) + "\"");

    int limit = kMaxLimit;
    bool limitGiven = false;
    if (auto l = body->find("limit"); l != body->end()) {
        // A number written as 10.0 is refused because it parses as a float. The range is tested as
        // int64_t before the narrowing to int, so a large value cannot wrap into range.
        if (!l->is_number_integer() || l->get<int64_t>() < 1 || l->get<int64_t>() > kMaxLimit)
            return Response::Error(400, "\"limit\" must be a whole number from 1 to 100");
        limit = static_cast<int>(l->get<int64_t>());
        limitGiven = true;
    }
    bool ordered = false;
    if (auto o = body->find("orderBy"); o != body->end()) {
        // Compares the whole object, so an extra key or "asc" fails, while the order of the two
        // keys in the body does not matter.
        if (*o != nlohmann::json{{"field", "score"}, {"direction", "desc"}})
            return Response::Error(400, "\"orderBy\" can only be {\"field\":\"score\",\"direction\":\"desc\"}");
        ordered = true;
    }

    auto where = body->find("where");
    if (where == body->end()) {
        // Without a where, both must be given: the client has to ask for the top list and its
        // length explicitly.
        if (!ordered || !limitGiven) return Response::Error(400, "a query needs a \"where\", or an \"orderBy\" and a \"limit\"");
        return Response::JsonText(200, DocumentsJson(store.Top(limit)));
    }
    // Exactly three members, all three names present, means no others can be there. The type tests
    // also guard the string conversions below, which would throw on another type.
    if (!where->is_object() || where->size() != 3 || !where->contains("field") || !where->contains("op") ||
        !where->contains("value") || !(*where)["field"].is_string() || !(*where)["op"].is_string())
        return Response::Error(400, "\"where\" must be {\"field\":...,\"op\":...,\"value\":...}");
    std::string field = (*where)["field"], op = (*where)["op"];
    const nlohmann::json& value = (*where)["value"];
    if (field == "id" && op == "==") {
        if (!value.is_string() || value.get_ref<const std::string&>().size() > kMaxIdBytes)
            return Response::Error(400, "\"id\" is compared with a string of at most 128 bytes");
        std::vector<ScoreDocument> found;
        // At most one document is found, so a limit or orderBy sent along is validated above but
        // has no effect here. No match gives an empty list, not an error.
        if (auto d = store.FindByUser(value.get<std::string>())) found.push_back(std::move(*d));
        return Response::JsonText(200, DocumentsJson(found));
    }
    if (field == "facebook_id" && op == "in") {
        if (!value.is_array() || value.empty() || value.size() > static_cast<size_t>(kMaxLimit))
            return Response::Error(400, "\"facebook_id\" \"in\" takes a list of 1 to 100 strings");
        std::vector<std::string> ids;
        for (const auto& v : value) {
            if (!v.is_string() || v.get_ref<const std::string&>().size() > kMaxIdBytes)
                return Response::Error(400, "\"facebook_id\" \"in\" takes a list of 1 to 100 strings");
            ids.push_back(v.get<std::string>());
        }
        // Without a limit in the request this passes 100, the same as the longest list of ids.
        std::vector<ScoreDocument> found = store.FindBySocialIds(ids, limit);
        for (ScoreDocument& d : found)
            if (d.userId == caller->userId) d.rank = store.PlaceOf(d.score);
        return Response::JsonText(200, DocumentsJson(found));
    }
    return Response::Error(400, "only \"id\" \"==\" and \"facebook_id\" \"in\" can be queried");
}

}  // namespace

void RegisterDocumentRoutes(Router& router, ServerContext& context, std::shared_ptr<ScoreStore> store) {
    Authenticator& auth = context.authenticator;
    const std::string prefix = "/v1/documents/";
    // The handlers share ownership of store but hold auth by reference, so context must outlive
    // the router. Cutting the prefix from /v1/documents/runner/game_data/scores leaves the
    // collection path; the view points into r.path and is good for this call only.
    router.AddPrefix("POST", prefix, [store, &auth, prefix](const Request& r) {
        return AddDocument(*store, auth, r, std::string_view(r.path).substr(prefix.size()));
    });
    router.AddPrefix("PATCH", prefix, [store, &auth, prefix](const Request& r) {
        return MergeDocument(*store, auth, r, std::string_view(r.path).substr(prefix.size()));
    });
    // Documents are only added, merged and queried; other methods still need a session first.
    for (const char* method : {"GET", "PUT", "DELETE"}) {
        router.AddPrefix(method, prefix, [&auth](const Request& r) {
            // The session is checked before the 405, so a caller without one gets the same answer
            // as on the working methods.
            if (!CallerOf(r, auth)) return Unauthorized();
            return Response::Error(405, "documents are added (POST), merged (PATCH) and read through /v1/query");
        });
    }
    router.Add("POST", "/v1/query", [store, &auth](const Request& r) { return Query(*store, auth, r); });
}

}  // namespace services::server
