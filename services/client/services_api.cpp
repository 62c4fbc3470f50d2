/*
 * Builds HTTP requests to the services and carries their answers back to the game. A call makes an
 * HttpRequest and hands it to the worker; the answer is processed on the worker thread, then goes
 * through the CompletionQueue to reach the caller's callback. The JSON calls share Call and
 * ReadApiResult, while the two ad calls take the HttpResponse as it came. The callbacks hold a
 * pointer to the queue, so it must outlive requests still under way.
 */
#include "services_client/services_api.h"

namespace services {

ApiResult ReadApiResult(const HttpResponse& response, const std::string& what) {
    ApiResult r;
    r.status = response.status;
    if (!response.Answered()) {
        r.error = what + ": the services could not be reached (" + response.error + ")";
        return r;
    }
    r.reached = true;
    r.text = response.body;
    if (!response.body.empty()) {
        // With exceptions off, bad JSON gives a discarded value instead of a throw; it becomes
        // null here, so callers do not meet the discarded state. text still holds what was
        // received.
        r.body = nlohmann::json::parse(response.body, nullptr, false);
        if (r.body.is_discarded()) r.body = nullptr;
    }
    if (response.status >= 200 && response.status < 300) {
        // A 2xx with an empty body passes with body null; one holding "[1]" fails, so a successful
        // result that came with a body always holds an object.
        if (!response.body.empty() && !r.body.is_object()) {
            r.error = what + ": the services answered " + std::to_string(response.status) + " with something that is not JSON";
            r.body = nullptr;
            return r;
        }
        r.ok = true;
        return r;
    }
    std::string reason;
    // The type checks come first because get<std::string>() throws on other types. For "the code
    // trade", a 400 with error "invalid_grant" and description "expired" ends as "the code trade:
    // the services answered 400 (invalid_grant: expired)".
    if (r.body.is_object() && r.body.contains("error") && r.body["error"].is_string()) {
        reason = r.body["error"].get<std::string>();
        if (r.body.contains("error_description") && r.body["error_description"].is_string())
            reason += ": " + r.body["error_description"].get<std::string>();
    }
    r.error = what + ": the services answered " + std::to_string(response.status) + (reason.empty() ? "" : " (" + reason + ")");
    return r;
}

HttpRequest ServicesApi::Request(const std::string& method, const std::string& path, const std::string& bearer,
                                 const std::string& body, const char* contentType) const {
    HttpRequest request;
    request.method = method;
    request.url = _base + path;
    request.body = body;
    // Accept must stay the first header: RewardedAdImage replaces headers[0].
    request.headers.push_back("Accept: application/json");
    if (!bearer.empty()) request.headers.push_back("Authorization: Bearer " + bearer);
    if (method != "GET") request.headers.push_back(std::string("Content-Type: ") + contentType);
    return request;
}

void ServicesApi::Raw(HttpRequest request, std::function<void(HttpResponse)> done) {
    // Begin comes before Send because the worker may answer before Send returns.
    _queue.Begin();
    CompletionQueue* queue = &_queue;
    _worker.Send(std::move(request), [queue, done = std::move(done)](HttpResponse response) mutable {
        queue->Complete([done = std::move(done), response = std::move(response)]() mutable { done(std::move(response)); });
    });
    // A stopped worker drops the request: nothing will come back.
    if (_worker.Stopped()) _queue.Abandon();
}

void ServicesApi::Call(HttpRequest request, std::string what, Done done) {
    _queue.Begin();
    CompletionQueue* queue = &_queue;
    _worker.Send(std::move(request), [queue, what = std::move(what), done = std::move(done)](HttpResponse response) mutable {
        // Parsing here keeps that work off the thread that runs done; only the finished result is
        // queued.
        ApiResult result = ReadApiResult(response, what);
        queue->Complete([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    });
    if (_worker.Stopped()) _queue.Abandon();
}

// challenge must be the S256 hash of the verifier later given to TradeCode, and redirectUri the
// same text in both, for the trade to be accepted.
std::string ServicesApi::AuthorizeUrl(const std::string& redirectUri, const std::string& challenge,
                                      const std::string& state) const {
    return _base + "/oauth/authorize?response_type=code&client_id=" + CLIENT_ID +
           "&redirect_uri=" + UrlEncode(redirectUri) + "&code_challenge=" + UrlEncode(challenge) +
           "&code_challenge_method=S256&scope=public_profile&state=" + UrlEncode(state);
}

void ServicesApi::TradeCode(const std::string& code, const std::string& redirectUri, const std::string& verifier,
                            Done done) {
    std::string form = "grant_type=authorization_code&code=" + UrlEncode(code) + "&redirect_uri=" +
                       UrlEncode(redirectUri) + "&client_id=" + CLIENT_ID + "&code_verifier=" + UrlEncode(verifier);
    Call(Request("POST", "/oauth/token", "", form, "application/x-www-form-urlencoded"), "the code trade",
         std::move(done));
}

void ServicesApi::Me(const std::string& accessToken, Done done) {
    Call(Request("GET", "/me", accessToken, ""), "the social profile", std::move(done));
}

void ServicesApi::Friends(const std::string& accessToken, Done done) {
    Call(Request("GET", "/me/friends", accessToken, ""), "the friends list", std::move(done));
}

void ServicesApi::AddFriend(const std::string& accessToken, const std::string& name, Done done) {
    // name must be valid UTF-8: dump() throws on other bytes, before anything is queued.
    Call(Request("POST", "/me/friends", accessToken, nlohmann::json{{"name", name}}.dump()), "the friend request",
         std::move(done));
}

// The access token goes in the JSON body with no bearer; SignOut, Query and the score calls send a
// session token as bearer instead.
void ServicesApi::CreateSession(const std::string& accessToken, Done done) {
    Call(Request("POST", "/v1/auth/session", "", nlohmann::json{{"accessToken", accessToken}}.dump()),
         "the sign-in", std::move(done));
}

void ServicesApi::Refresh(const std::string& refreshToken, Done done) {
    Call(Request("POST", "/v1/auth/refresh", "", nlohmann::json{{"refreshToken", refreshToken}}.dump()),
         "the session renewal", std::move(done));
}

void ServicesApi::SignOut(const std::string& sessionToken, Done done) {
    Call(Request("POST", "/v1/auth/signout", sessionToken, ""), "the sign-out", std::move(done));
}

void ServicesApi::Query(const std::string& sessionToken, const nlohmann::json& query, Done done) {
    Call(Request("POST", "/v1/query", sessionToken, query.dump()), "the score query", std::move(done));
}

void ServicesApi::AddScore(const std::string& sessionToken, const nlohmann::json& fields, Done done) {
    Call(Request("POST", "/v1/documents/runner/game_data/scores", sessionToken, fields.dump()), "the score write",
         std::move(done));
}

void ServicesApi::MergeScore(const std::string& sessionToken, const std::string& documentId,
                             const nlohmann::json& fields, Done done) {
    // documentId goes through UrlEncode because a raw '/' or '?' in it would change which path is
    // asked for.
    Call(Request("PATCH", "/v1/documents/runner/game_data/scores/" + UrlEncode(documentId), sessionToken, fields.dump()),
         "the score merge", std::move(done));
}

void ServicesApi::RewardedAd(const std::string& etag, std::function<void(HttpResponse)> done) {
    HttpRequest request = Request("GET", "/v1/ads/rewarded", "", "");
    if (!etag.empty()) request.headers.push_back("If-None-Match: " + etag);
    // Raw hands over the answer unparsed, so a 304, which ReadApiResult would report as an error,
    // reaches done as it is.
    Raw(std::move(request), std::move(done));
}

void ServicesApi::RewardedAdImage(const std::string& path, const std::string& etag,
                                  std::function<std::function<void()>(HttpResponse)> prepare) {
    HttpRequest request = Request("GET", path, "", "");
    request.headers[0] = "Accept: image/png, image/jpeg";
    request.maxResponseBytes = MAX_AD_IMAGE_BYTES;
    request.timeoutMs = 10000;
    if (!etag.empty()) request.headers.push_back("If-None-Match: " + etag);
    _queue.Begin();
    CompletionQueue* queue = &_queue;
    _worker.Send(std::move(request), [queue, prepare = std::move(prepare)](HttpResponse response) mutable {
        // prepare runs first, here on the worker; the function it returns is what the queue gets,
        // so slow decoding does not hold up the thread that runs it.
        queue->Complete(prepare(std::move(response)));
    });
    if (_worker.Stopped()) _queue.Abandon();
}

}  // namespace services
