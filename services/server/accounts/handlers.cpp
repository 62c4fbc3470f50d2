/*
 * Serves the account API: an authorization code is traded for an access token, that token for a
 * game session, and the session is renewed or closed, with friends and app events beside them.
 * RegisterAccountRoutes builds one AccountService that the handlers share; they validate the
 * request, call its store and turn the result into JSON. The social routes identify the player
 * through AccessCaller before doing anything else. Durable state is in the database, so the
 * handlers keep nothing between requests.
 */
#include "services_server/accounts/handlers.h"

#include "services_server/analytics/event_store.h"
#include "services_server/common/util.h"

#include <sodium.h>

#include <stdexcept>

namespace services::server {

namespace {

using nlohmann::json;

bool IsUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// The token endpoint must answer errors in the OAuth shape (RFC 6749 5.2), unlike the other
// routes, which use Response::Error.
Response OAuthError(std::string_view code, std::string_view description) {
    return Response::Json(400, {{"error", code}, {"error_description", description}});
}

// The first match wins when a field is repeated. A missing field gives nullopt, a blank one an
// empty string.
std::optional<std::string> FormValue(const std::vector<std::pair<std::string, std::string>>& form, std::string_view name) {
    for (const auto& [k, v] : form)
        if (k == name) return v;
    return std::nullopt;
}

// Shared by sign-in and refresh so that both answer alike. The signed token carries the session id
// and its own expiry, separate from that of the refresh token. expiresIn is in seconds: a
// sessionMs of 3600000 gives 3600. The refresh token has to be handed over here, since the store
// keeps only a digest of its secret.
json SessionJson(const AccountService& service, const Account& account, const AccountStore::Session& session) {
    int64_t expires = NowMs() + service.times.sessionMs;
    return {{"userId", account.userId},
            {"displayName", account.displayName},
            {"photoUrl", ""},
            {"sessionToken", service.signer->Sign(session.sessionId, expires)},
            {"expiresIn", service.times.sessionMs / 1000},
            {"refreshToken", session.refreshToken}};
}

// POST /oauth/token: grant_type=authorization_code, code, redirect_uri, client_id,
// code_verifier (form-encoded, RFC 6749 4.1.3 with RFC 7636).
Response Token(AccountService& service, const Request& request) {
    // Everything up to RedeemCode looks only at the request, so a malformed one is refused without
    // spending the code.
    auto form = ParseForm(request.body);
    if (!form) return OAuthError("invalid_request", "the body must be application/x-www-form-urlencoded");
    auto grantType = FormValue(*form, "grant_type");
    auto code = FormValue(*form, "code");
    auto redirect = FormValue(*form, "redirect_uri");
    auto client = FormValue(*form, "client_id");
    auto verifier = FormValue(*form, "code_verifier");
    if (!grantType || *grantType != "authorization_code")
        return OAuthError("unsupported_grant_type", "only authorization_code is served");
    if (!code || !redirect || !client || !verifier || code->empty() || code->size() > 128)
        return OAuthError("invalid_request", "code, redirect_uri, client_id and code_verifier are required");
    if (!IsValidVerifier(*verifier)) return OAuthError("invalid_request", "code_verifier must be 43 to 128 unreserved characters");
    AccountStore::CodeGrant grant;
    switch (service.store.RedeemCode(*code, &grant)) {
        case AccountStore::Redeem::Ok: break;
        case AccountStore::Redeem::Replayed: return OAuthError("invalid_grant", "the code was used already");
        case AccountStore::Redeem::Expired: return OAuthError("invalid_grant", "the code has expired");
        case AccountStore::Redeem::Unknown: return OAuthError("invalid_grant", "unknown code");
    }
    // The code is spent whatever follows: a wrong verifier cannot be retried.
    if (!ConstantTimeEquals(grant.clientId, *client) || grant.redirectUri != *redirect)
        return OAuthError("invalid_grant", "client_id or redirect_uri differ from the authorization request");
    // The client gave a hash when it asked for the code and shows the original now. A match proves
    // that the same client is asking, even if the code was seen on its way.
    if (!ConstantTimeEquals(PkceChallenge(*verifier), grant.challenge))
        return OAuthError("invalid_grant", "the code_verifier does not match the code_challenge");
    // The code goes along so that a later replay can find and delete this token.
    std::string token = service.store.IssueAccessToken(grant.userId, *code, service.times.accessMs);
    return Response::Json(200, {{"access_token", token},
                                {"token_type", "Bearer"},
                                {"expires_in", service.times.accessMs / 1000},
                                {"scope", "public_profile"}});
}

// Tries the bearer as an access token first, then as a signed session token. The second path needs
// both a signature still in date and an open "game" session in the store, so a sign-out takes
// effect before the signed token runs out.
std::optional<Account> AccessCaller(AccountService& service, const Request& request) {
    auto token = request.BearerToken();
    if (!token) return std::nullopt;
    if (auto account = service.store.AccountOfAccessToken(*token)) return account;
    // A game's session stands for the social token it was traded from: the token lasts an
    // hour, the session is renewed for as long as the player stays signed in.
    if (auto sessionId = service.signer->Verify(*token, NowMs())) return service.store.AccountOfSession(*sessionId, "game");
    return std::nullopt;
}

Response NeedAccessToken() {
    return Response::Error(401, "a valid access token is required (Authorization: Bearer <access token>)")
        .With("WWW-Authenticate", "Bearer");
}

Response FriendsPage(AccountService& service, const Account& me, const Request& request) {
    int limit = 100;
    if (auto given = request.QueryValue("limit")) {
        // At most three digits reach stoi, so it cannot throw; "0" and "101" pass here and are
        // caught by the range check below.
        if (given->empty() || given->size() > 3 || given->find_first_not_of("0123456789") != std::string_view::npos)
            return Response::Error(400, "limit must be a number from 1 to 100");
        limit = std::stoi(std::string(*given));
        if (limit < 1 || limit > 100) return Response::Error(400, "limit must be a number from 1 to 100");
    }
    std::string after(request.QueryValue("after").value_or(""));
    if (after.size() > 64) return Response::Error(400, "after is too long");
    // One more than asked tells whether another page follows.
    auto friends = service.store.Friends(me.userId, after, limit + 1);
    // With limit 2 and five friends, three are fetched: more is true, the third is dropped and the
    // cursor becomes the second's id, so the next page starts with the third. Were the cursor read
    // before the drop, that friend would be skipped.
    bool more = static_cast<int>(friends.size()) > limit;
    if (more) friends.pop_back();
    json data = json::array();
    for (const auto& f : friends) data.push_back({{"id", f.socialId}, {"name", f.displayName}});
    json body = {{"data", data}};
    if (!friends.empty()) {
        body["paging"] = {{"cursors", {{"after", friends.back().socialId}}}};
        if (more)
            body["paging"]["next"] = "/me/friends?limit=" + std::to_string(limit) + "&after=" + friends.back().socialId;
    }
    return Response::Json(200, body);
}

Response AddFriendApi(AccountService& service, const Account& me, const Request& request) {
    std::string error;
    auto body = ParseJsonObject(request.body, &error);
    if (!body) return Response::Error(400, error);
    auto name = body->find("name");
    if (name == body->end() || !name->is_string()) return Response::Error(400, "\"name\" (the friend's sign-in name) is required");
    auto normal = NormalizeName(name->get<std::string>());
    if (!normal) return Response::Error(404, "no player has that name");
    // 202 says the request waits for the other player; 200 that both sides have agreed, by this
    // call or earlier.
    switch (service.store.AddFriend(me.userId, *normal)) {
        case AccountStore::FriendResult::Friends: return Response::Json(200, {{"status", "friends"}});
        case AccountStore::FriendResult::Requested:
        case AccountStore::FriendResult::AlreadyRequested: return Response::Json(202, {{"status", "requested"}});
        case AccountStore::FriendResult::Self: return Response::Error(400, "a player cannot befriend themselves");
        case AccountStore::FriendResult::Unknown: break;
    }
    return Response::Error(404, "no player has that name");
}

// POST /me/app_events: the social side's app events, {"events":[{"id","name","params","moment"}]}.
Response AppEvents(EventStore& events, const Account& me, const Request& request) {
    std::string error;
    auto body = ParseJsonObject(request.body, &error);
    if (!body) return Response::Error(400, error);
    auto list = body->find("events");
    if (list == body->end() || !list->is_array() || list->empty() || list->size() > 100)
        return Response::Error(400, "\"events\" must be a list of 1 to 100 events");
    // Events are gathered first and stored together at the end, so one bad event refuses the whole
    // batch with nothing written.
    std::vector<Event> batch;
    for (const json& e : *list) {
        if (!e.is_object()) return Response::Error(400, "every event is an object");
        auto id = e.find("id");
        auto name = e.find("name");
        auto moment = e.find("moment");
        // The order of these tests matters: get<std::string>() throws on another type, so
        // is_string() has to come first.
        if (id == e.end() || !id->is_string() || id->get<std::string>().empty() || id->get<std::string>().size() > 64)
            return Response::Error(400, "every event needs an \"id\" of 1 to 64 characters");
        if (name == e.end() || !name->is_string() || name->get<std::string>().empty() ||
            name->get<std::string>().size() > 64)
            return Response::Error(400, "every event needs a \"name\" of 1 to 64 characters");
        // 1.5 is refused as not whole. A number above the int64_t range, such as
        // 9223372036854775808, turns negative in the conversion and is refused as well.
        if (moment == e.end() || !moment->is_number_integer() || moment->get<int64_t>() < 0)
            return Response::Error(400, "every event needs a whole \"moment\" in ms since the epoch");
        Event event{id->get<std::string>(), "social", name->get<std::string>(), json::object(), moment->get<int64_t>()};
        if (auto params = e.find("params"); params != e.end()) {
            if (!params->is_object()) return Response::Error(400, "\"params\" is an object");
            event.params = *params;
        }
        batch.push_back(std::move(event));
    }
    auto stored = events.Store(batch, me.userId, NowMs());
    return Response::Json(200, {{"accepted", stored.accepted}, {"duplicates", stored.duplicates}});
}

// A missing field, another type and a string over 512 bytes all give the same message in error,
// which the callers send with a 400.
std::optional<std::string> JsonField(const Request& request, std::string_view field, std::string* error) {
    auto body = ParseJsonObject(request.body, error);
    if (!body) return std::nullopt;
    auto value = body->find(field);
    if (value == body->end() || !value->is_string() || value->get<std::string>().size() > 512) {
        *error = "\"" + std::string(field) + "\" (a string) is required";
        return std::nullopt;
    }
    return value->get<std::string>();
}

}  // namespace

// Any client can send x-real-ip, so it counts only when the options say that a proxy is to be
// believed. A blank or overlong value falls back to the address of the connection.
std::string AccountService::ClientAddress(const Request& request) const {
    if (options.trustProxy)
        if (const std::string* real = request.FindHeader("x-real-ip"); real && !real->empty() && real->size() <= 64)
            return *real;
    return request.remoteAddress;
}

bool IsValidVerifier(std::string_view verifier) {
    if (verifier.size() < 43 || verifier.size() > 128) return false;
    for (char c : verifier)
        if (!IsUnreserved(c)) return false;
    return true;
}

// A SHA-256 digest has 256 bits; at 6 bits a character, base64url without padding takes 43 (42
// full ones and one for the last 4 bits). '.' and '~' are unreserved but not in that alphabet.
bool IsValidChallenge(std::string_view challenge) {
    if (challenge.size() != 43) return false;
    for (char c : challenge)
        if (!IsUnreserved(c) || c == '.' || c == '~') return false;
    return true;
}

// The S256 method of RFC 7636: the raw digest bytes are encoded, not their hex form. The 43
// characters and the closing zero fit in out.
std::string PkceChallenge(std::string_view verifier) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
    char out[64];
    sodium_bin2base64(out, sizeof out, digest, sizeof digest, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return out;
}

// Both accepted hosts are literal loopback addresses, so the code goes to the player's own
// machine; localhost is refused, being a name that has to be resolved. The prefixes, 17 and 13
// characters long, end in the colon, which makes the port mandatory.
bool IsLoopbackRedirect(std::string_view uri) {
    if (uri.size() > 512) return false;
    std::string_view rest;
    if (uri.starts_with("http://127.0.0.1:")) rest = uri.substr(17);
    else if (uri.starts_with("http://[::1]:")) rest = uri.substr(13);
    else return false;
    size_t digits = 0;
    long port = 0;
    // "8080/cb" gives port 8080 and leaves "/cb". The loop stops after five digits, so port cannot
    // overflow; a sixth stays in rest and fails the '/' test. So does an '@', which would turn the
    // digits into user info before another host.
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9' && digits < 5)
        port = port * 10 + (rest[digits++] - '0');
    if (digits == 0 || port < 1 || port > 65535) return false;
    rest.remove_prefix(digits);
    if (!rest.starts_with('/')) return false;
    // A fragment would swallow the code; spaces, quotes and control bytes have no place.
    for (unsigned char c : rest)
        if (c <= 0x20 || c >= 0x7f || c == '#' || c == '"' || c == '<' || c == '>' || c == '\\') return false;
    return true;
}

// Throws when the signer cannot be loaded, before any route is added. The handlers hold the
// service by shared_ptr, which keeps it alive with them, but context.authenticator by reference,
// so context must outlive the router.
void RegisterAccountRoutes(Router& router, ServerContext& context) {
    std::string error;
    auto signer = SessionSigner::Load(context.options, &error);
    if (!signer) throw std::runtime_error(error);
    auto service = std::make_shared<AccountService>(context.database, signer, context.options);
    auto events = std::make_shared<EventStore>(context.database);

    router.Add("POST", "/oauth/token", [service](const Request& r) { return Token(*service, r); });
    router.Add("GET", "/me", [service](const Request& r) {
        auto me = AccessCaller(*service, r);
        if (!me) return NeedAccessToken();
        return Response::Json(200, {{"id", me->socialId}, {"name", me->displayName}});
    });
    router.Add("GET", "/me/friends", [service](const Request& r) {
        auto me = AccessCaller(*service, r);
        if (!me) return NeedAccessToken();
        return FriendsPage(*service, *me, r);
    });
    router.Add("POST", "/me/friends", [service](const Request& r) {
        auto me = AccessCaller(*service, r);
        if (!me) return NeedAccessToken();
        return AddFriendApi(*service, *me, r);
    });
    router.Add("GET", "/me/friend_requests", [service](const Request& r) {
        auto me = AccessCaller(*service, r);
        if (!me) return NeedAccessToken();
        json data = json::array();
        for (const auto& f : service->store.IncomingRequests(me->userId))
            data.push_back({{"id", f.socialId}, {"name", f.displayName}, {"username", f.name}});
        return Response::Json(200, {{"data", data}});
    });
    router.Add("POST", "/me/app_events", [service, events](const Request& r) {
        auto me = AccessCaller(*service, r);
        if (!me) return NeedAccessToken();
        return AppEvents(*events, *me, r);
    });

    // The hosted authentication's role: a social access token traded for a session.
    router.Add("POST", "/v1/auth/session", [service](const Request& r) {
        std::string error;
        auto token = JsonField(r, "accessToken", &error);
        if (!token) return Response::Error(400, error);
        // Only an access token is accepted here, not a session token as in AccessCaller, so a
        // session cannot be used to open further sessions.
        auto account = service->store.AccountOfAccessToken(*token);
        if (!account) return Response::Error(401, "the access token is not valid");
        // The kind must be the one AccessCaller asks for, or the social routes would not honour
        // the session.
        auto session = service->store.OpenSession(account->userId, "game", service->times.refreshMs);
        return Response::Json(201, SessionJson(*service, *account, session));
    });
    router.Add("POST", "/v1/auth/refresh", [service](const Request& r) {
        std::string error;
        auto token = JsonField(r, "refreshToken", &error);
        if (!token) return Response::Error(400, error);
        Account account;
        // The old token is spent once this succeeds, so a client that loses the answer cannot
        // refresh with it again.
        auto session = service->store.Refresh(*token, service->times.refreshMs, &account);
        if (!session) return Response::Error(401, "the refresh token is not valid");
        return Response::Json(200, SessionJson(*service, account, *session));
    });
    router.Add("GET", "/v1/auth/user", [service, &auth = context.authenticator](const Request& r) {
        auto caller = CallerOf(r, auth);
        if (!caller) return Unauthorized();
        return Response::Json(200, {{"userId", caller->userId}, {"displayName", caller->displayName}, {"photoUrl", ""}});
    });
    // Sign-out: the session of a well-signed token (even an expired one) is closed, and with
    // it its refresh token, on every server at once.
    router.Add("POST", "/v1/auth/signout", [service](const Request& r) {
        auto token = r.BearerToken();
        if (!token) return Unauthorized();
        // 0 is passed as the current time, where AccessCaller passes NowMs(), so that an expiry in
        // the past does not stop a sign-out.
        auto sessionId = service->signer->Verify(*token, 0);
        if (!sessionId) return Unauthorized();
        // Whether the session was still open is not reported, so signing out twice gives 204 both
        // times.
        service->store.RevokeSession(*sessionId);
        Response done;
        done.status = 204;
        return done;
    });

    // The pages get the same service, so they work on the same store and options as the routes
    // above.
    RegisterAccountPages(router, service);
}

}  // namespace services::server
