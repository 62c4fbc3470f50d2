// The sign-in half through real HTTP: accounts on the pages (Argon2id, CSRF, the guessing
// limit), the OAuth code flow with PKCE on a loopback redirect, the graph-shaped /me
// endpoints, sessions (exchange, refresh across restarts, sign-out) and friends. Storage
// tests run on both backends.
#include "services/support.h"

#include "services_server/accounts/account_store.h"
#include "services_server/accounts/handlers.h"
#include "services_server/accounts/session_tokens.h"
#include "services_server/common/util.h"

#include <sys/stat.h>

#include <fstream>
#include <map>

namespace services::server::testing {
namespace {

using nlohmann::json;

std::string FormBody(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [k, v] : pairs) out += (out.empty() ? "" : "&") + PercentEncode(k) + "=" + PercentEncode(v);
    return out;
}

// Where the consent's answer sends the browser back to the app.
std::string ReturnAddress(const ClientResponse& page) {
    size_t at = page.body.find("id=\"continue\" href=\"");
    if (at == std::string::npos) return {};
    at += 20;
    std::string href = page.body.substr(at, page.body.find('"', at) - at);
    for (size_t amp; (amp = href.find("&amp;")) != std::string::npos;) href.replace(amp, 5, "&");
    return href;
}

std::string QueryOf(const std::string& location, const std::string& name) {
    size_t q = location.find('?');
    if (q == std::string::npos) return {};
    auto pairs = ParseForm(location.substr(q + 1));
    if (!pairs) return {};
    for (const auto& [k, v] : *pairs)
        if (k == name) return v;
    return {};
}

// A browser in miniature: keeps cookies, and posts forms with the CSRF token of the last page.
class Browser {
public:
    explicit Browser(uint16_t port) : _client("127.0.0.1", port) {}

    ClientResponse Get(const std::string& target) { return Keep(_client.Send("GET", target, "", Headers())); }
    ClientResponse Post(const std::string& target, std::vector<std::pair<std::string, std::string>> form,
                        bool withCsrf = true, std::vector<Header> extra = {}) {
        if (withCsrf) form.emplace_back("csrf", _csrf);
        auto headers = Headers();
        headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
        for (auto& h : extra) headers.push_back(h);
        return Keep(_client.Send("POST", target, FormBody(form), headers));
    }
    ClientResponse SignUp(const std::string& name, const std::string& display, const std::string& password) {
        Get("/signup");
        return Post("/signup", {{"name", name}, {"display_name", display}, {"password", password}});
    }
    ClientResponse SignIn(const std::string& name, const std::string& password, const std::string& next = "") {
        Get("/signin");
        return Post("/signin", {{"name", name}, {"password", password}, {"next", next}});
    }
    std::map<std::string, std::string>& cookies() { return _cookies; }

private:
    std::vector<Header> Headers() const {
        std::string cookie;
        for (const auto& [k, v] : _cookies) cookie += (cookie.empty() ? "" : "; ") + k + "=" + v;
        if (cookie.empty()) return {};
        return {{"Cookie", cookie}};
    }
    ClientResponse Keep(ClientResponse response) {
        for (const Header& h : response.headers) {
            if (h.name != "set-cookie") continue;
            size_t eq = h.value.find('='), semi = h.value.find(';');
            std::string name = h.value.substr(0, eq), value = h.value.substr(eq + 1, semi - eq - 1);
            if (value.empty()) _cookies.erase(name);
            else _cookies[name] = value;
        }
        size_t at = response.body.find("name=\"csrf\" value=\"");
        if (at != std::string::npos) _csrf = response.body.substr(at + 19, 32);
        return response;
    }
    HttpClient _client;
    std::map<std::string, std::string> _cookies;
    std::string _csrf;
};

const std::string kVerifier = "verifier-verifier-verifier-verifier-verifier-0123456789";
const std::string kRedirect = "http://127.0.0.1:53682/callback";

std::string AuthorizeQuery(const std::string& redirect, const std::string& challenge, const std::string& method = "S256") {
    return "/oauth/authorize?" + FormBody({{"response_type", "code"},
                                           {"client_id", "tovirunner"},
                                           {"redirect_uri", redirect},
                                           {"code_challenge", challenge},
                                           {"code_challenge_method", method},
                                           {"scope", "public_profile"},
                                           {"state", "xyz 1"}});
}

class AccountsTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        _db = TestDatabase::Make(GetParam());
        if (!_db) GTEST_SKIP() << "PostgreSQL tests need a cluster: TOVI_PG_URL is not set";
        _options.dataDir = _db->folder();
        Start();
    }
    void Start() {
        _server.reset();
        _server = std::make_unique<TestServer>(_db->address(), _options, true);
        _api = _server->Client();
    }
    // A signed-in browser of a new player.
    std::unique_ptr<Browser> NewPlayer(const std::string& name, const std::string& display) {
        auto browser = std::make_unique<Browser>(_server->port());
        EXPECT_EQ(browser->SignUp(name, display, "correct horse " + name).status, 303);
        return browser;
    }
    // The code flow to its end: a social access token.
    std::string AccessToken(Browser& browser) {
        ClientResponse consent = browser.Get(AuthorizeQuery(kRedirect, PkceChallenge(kVerifier)));
        EXPECT_EQ(consent.status, 200) << consent.body;
        ClientResponse back = browser.Post("/oauth/authorize", {{"response_type", "code"},
                                                                {"client_id", "tovirunner"},
                                                                {"redirect_uri", kRedirect},
                                                                {"code_challenge", PkceChallenge(kVerifier)},
                                                                {"code_challenge_method", "S256"},
                                                                {"state", "xyz 1"}});
        EXPECT_EQ(back.status, 200);
        std::string code = QueryOf(ReturnAddress(back), "code");
        return Exchange(code, kVerifier).Json().value("access_token", "");
    }
    ClientResponse Exchange(const std::string& code, const std::string& verifier, const std::string& redirect = kRedirect) {
        return _api->Send("POST", "/oauth/token",
                          FormBody({{"grant_type", "authorization_code"},
                                    {"code", code},
                                    {"redirect_uri", redirect},
                                    {"client_id", "tovirunner"},
                                    {"code_verifier", verifier}}),
                          {{"Content-Type", "application/x-www-form-urlencoded"}});
    }
    json Session(const std::string& accessToken) {
        ClientResponse r = _api->Send("POST", "/v1/auth/session", json{{"accessToken", accessToken}}.dump());
        EXPECT_EQ(r.status, 201) << r.body;
        return r.Json();
    }
    std::vector<Header> Bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }
    int Query(const std::string& sessionToken) {
        return _api
            ->Send("POST", "/v1/query",
                   R"({"collection":"runner/game_data/scores","orderBy":{"field":"score","direction":"desc"},"limit":10})",
                   Bearer(sessionToken))
            .status;
    }
    int64_t Count(const std::string& table) {
        return _server->database().Acquire()->Exec("SELECT COUNT(*) FROM " + table).rows[0].Int(0);
    }

    std::unique_ptr<TestDatabase> _db;
    Options _options;
    std::unique_ptr<TestServer> _server;
    std::unique_ptr<HttpClient> _api;
};

TEST_P(AccountsTest, SignUpStoresArgon2idAndSignInOpensTheFriendsPage) {
    LogCapture log;
    Browser browser(_server->port());
    ClientResponse form = browser.Get("/signup");
    ASSERT_EQ(form.status, 200);
    EXPECT_NE(form.body.find("name=\"display_name\""), std::string::npos);
    EXPECT_NE(form.FindHeader("content-security-policy"), nullptr);
    ClientResponse made = browser.Post("/signup", {{"name", "Ada"}, {"display_name", "Ada Lovelace"}, {"password", "analytical engine"}});
    ASSERT_EQ(made.status, 303) << made.body;
    EXPECT_EQ(*made.FindHeader("location"), "/friends");
    EXPECT_NE(browser.Get("/friends").body.find("Friends of Ada Lovelace"), std::string::npos);

    auto stored = _server->database().Acquire()->Exec("SELECT name, password_hash FROM accounts");
    ASSERT_EQ(stored.rows.size(), 1u);
    EXPECT_EQ(stored.rows[0].Text(0), "ada") << "names are folded to lower case";
    EXPECT_TRUE(stored.rows[0].Text(1).starts_with("$argon2id$")) << stored.rows[0].Text(1);
    EXPECT_EQ(stored.rows[0].Text(1).find("analytical"), std::string::npos);

    Browser other(_server->port());
    EXPECT_EQ(other.SignUp("ADA", "Someone", "another password").status, 409) << "a name is taken whatever its case";
    EXPECT_EQ(other.SignUp("a", "Short", "another password").status, 400);
    EXPECT_EQ(other.SignUp("bob", "Bob", "short").status, 400);
    EXPECT_EQ(other.SignIn("ada", "analytical enginf").status, 401);
    EXPECT_EQ(other.Get("/friends").status, 303) << "not signed in";
    ClientResponse in = other.SignIn("ada", "analytical engine", "/oauth/authorize?x=1");
    ASSERT_EQ(in.status, 303);
    EXPECT_EQ(*in.FindHeader("location"), "/oauth/authorize?x=1");
    EXPECT_EQ(*other.SignIn("ada", "analytical engine", "//evil.example/").FindHeader("location"), "/friends")
        << "the next page is only ever a path on this site";

    // Sign-out ends the browser's session on the server, not only its cookie.
    std::string webCookie = other.cookies()["tovi_web"];
    other.Get("/friends");
    EXPECT_EQ(other.Post("/signout", {}).status, 303);
    Browser replay(_server->port());
    replay.cookies()["tovi_web"] = webCookie;
    EXPECT_EQ(replay.Get("/friends").status, 303);

    EXPECT_EQ(log.All().find("analytical"), std::string::npos) << "no password in the log";
    EXPECT_EQ(log.All().find(webCookie), std::string::npos) << "no cookie in the log";
}

TEST_P(AccountsTest, CrossSiteFormPostsChangeNothing) {
    Browser browser(_server->port());
    browser.Get("/signup");
    std::string csrf = browser.cookies()["tovi_csrf"];
    ASSERT_EQ(csrf.size(), 32u);
    std::vector<std::pair<std::string, std::string>> fields = {{"name", "mallory"}, {"display_name", "M"}, {"password", "password123"}};
    struct Case {
        const char* what;
        bool cookie;
        std::string field;
        std::string origin;
    } cases[] = {
        {"no token in the form", true, "", ""},
        {"another token", true, std::string(32, 'A'), ""},
        {"a token one letter off", true, csrf.substr(0, 31) + (csrf[31] == 'x' ? "y" : "x"), ""},
        {"no cookie", false, csrf, ""},
        {"a foreign origin", true, csrf, "http://evil.example"},
        {"a null origin", true, csrf, "null"},
        {"a cross-site fetch", true, csrf, "sec-fetch-site: cross-site"},
        {"a same-site fetch from a sibling", true, csrf, "sec-fetch-site: same-site"},
    };
    int tried = 0, accepted = 0;
    for (const Case& c : cases) {
        ++tried;
        Browser attacker(_server->port());
        if (c.cookie) attacker.cookies()["tovi_csrf"] = csrf;
        auto form = fields;
        if (!c.field.empty()) form.emplace_back("csrf", c.field);
        std::vector<Header> extra;
        if (c.origin.starts_with("sec-fetch-site: ")) extra.push_back({"Sec-Fetch-Site", c.origin.substr(16)});
        else if (!c.origin.empty()) extra.push_back({"Origin", c.origin});
        for (const char* target : {"/signup", "/signin", "/friends", "/signout", "/oauth/authorize"}) {
            int status = attacker.Post(target, form, false, extra).status;
            if (status != 403) {
                ++accepted;
                ADD_FAILURE() << c.what << " on " << target << ": " << status;
            }
        }
    }
    EXPECT_EQ(Count("accounts"), 0);
    std::cout << "cross-site posts: " << tried << " kinds x 5 forms tried, " << accepted << " accepted\n";
    EXPECT_EQ(accepted, 0);
}

TEST_P(AccountsTest, PasswordGuessingIsLimitedPerAccountAndPerAddress) {
    auto owner = NewPlayer("victim", "Victim");
    NewPlayer("bystander", "Bystander");
    Browser guesser(_server->port());
    int tried = 0, accepted = 0;
    for (int i = 0; i < 5; ++i, ++tried) EXPECT_EQ(guesser.SignIn("victim", "guess " + std::to_string(i)).status, 401);
    // Over the limit, even the right password is not checked.
    ClientResponse limited = guesser.SignIn("victim", "correct horse victim");
    EXPECT_EQ(limited.status, 429);
    EXPECT_NE(limited.FindHeader("retry-after"), nullptr);
    ++tried;
    if (limited.status == 303) ++accepted;
    std::cout << "password guesses: " << tried << " tried, " << accepted << " accepted\n";
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(guesser.SignIn("bystander", "correct horse bystander").status, 303) << "the limit is per account";

    // The address limit, with small limits straight on the store; a success clears its name's count.
    AccountStore store(_server->database(), Limits{100, 3, 60000});
    Account a;
    EXPECT_EQ(store.SignIn("nobody", "x", "10.0.0.9", &a), AccountStore::SignInResult::Wrong);
    EXPECT_EQ(store.SignIn("bystander", "x", "10.0.0.9", &a), AccountStore::SignInResult::Wrong);
    EXPECT_EQ(store.SignIn("bystander", "correct horse bystander", "10.0.0.9", &a), AccountStore::SignInResult::Ok);
    EXPECT_EQ(store.SignIn("victim2", "x", "10.0.0.9", &a), AccountStore::SignInResult::Wrong);
    EXPECT_EQ(store.SignIn("bystander", "correct horse bystander", "10.0.0.9", &a), AccountStore::SignInResult::Limited);
    EXPECT_EQ(store.SignIn("bystander", "correct horse bystander", "10.0.0.10", &a), AccountStore::SignInResult::Ok);
}

TEST_P(AccountsTest, CodeFlowWithPkceGivesAnAccessTokenForTheGraphEndpoints) {
    auto ada = NewPlayer("ada", "Ada Lovelace");
    Browser fresh(_server->port());
    ClientResponse toSignIn = fresh.Get(AuthorizeQuery(kRedirect, PkceChallenge(kVerifier)));
    ASSERT_EQ(toSignIn.status, 303) << "not signed in: the sign-in page first, then back";
    std::string next = QueryOf(*toSignIn.FindHeader("location"), "next");
    EXPECT_TRUE(next.starts_with("/oauth/authorize?")) << next;

    ClientResponse consent = ada->Get(AuthorizeQuery(kRedirect, PkceChallenge(kVerifier)));
    ASSERT_EQ(consent.status, 200);
    EXPECT_NE(consent.body.find("id=\"allow\""), std::string::npos);
    ClientResponse back = ada->Post("/oauth/authorize", {{"response_type", "code"},
                                                         {"client_id", "tovirunner"},
                                                         {"redirect_uri", kRedirect},
                                                         {"code_challenge", PkceChallenge(kVerifier)},
                                                         {"code_challenge_method", "S256"},
                                                         {"state", "xyz 1"}});
    ASSERT_EQ(back.status, 200);
    std::string location = ReturnAddress(back);
    EXPECT_NE(back.body.find("http-equiv=\"refresh\""), std::string::npos);
    EXPECT_TRUE(location.starts_with(kRedirect + "?code=")) << location;
    EXPECT_EQ(QueryOf(location, "state"), "xyz 1");
    std::string code = QueryOf(location, "code");

    ClientResponse token = Exchange(code, kVerifier);
    ASSERT_EQ(token.status, 200) << token.body;
    std::string access = token.Json()["access_token"];
    EXPECT_EQ(token.Json()["token_type"], "Bearer");
    EXPECT_EQ(token.Json()["expires_in"], 3600);
    ClientResponse me = _api->Send("GET", "/me", "", Bearer(access));
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(me.Json()["name"], "Ada Lovelace");
    EXPECT_EQ(_api->Send("GET", "/me/friends", "", Bearer(access)).Json(), json::parse(R"({"data":[]})"));

    // The code is single use: a replay is refused and takes back what the first use got.
    ClientResponse replay = Exchange(code, kVerifier);
    EXPECT_EQ(replay.status, 400);
    EXPECT_EQ(replay.Json()["error"], "invalid_grant");
    EXPECT_EQ(_api->Send("GET", "/me", "", Bearer(access)).status, 401);
    EXPECT_EQ(_api->Send("GET", "/me").status, 401);
}

TEST_P(AccountsTest, AuthorizationRequestsAndExchangesThatDoNotHoldAreRefused) {
    auto ada = NewPlayer("ada", "Ada");
    std::string challenge = PkceChallenge(kVerifier);
    const char* redirects[] = {
        "https://127.0.0.1:5000/cb", "http://localhost:5000/cb", "http://127.0.0.2:5000/cb", "http://127.0.0.1/cb",
        "http://127.0.0.1:0/cb", "http://127.0.0.1:70000/cb", "http://127.0.0.1:5000", "http://127.0.0.1:5000@evil.example/",
        "http://127.0.0.1.evil.example:5000/", "http://[::2]:5000/cb", "http://127.0.0.1:5000/cb#frag",
        "http://evil.example/?http://127.0.0.1:5000/", "javascript:alert(1)", "",
    };
    int tried = 0, accepted = 0;
    for (const char* r : redirects) {
        ++tried;
        if (ada->Get(AuthorizeQuery(r, challenge)).status != 400) ++accepted, ADD_FAILURE() << r;
    }
    for (const char* good : {"http://127.0.0.1:1/cb", "http://[::1]:65535/a/b?x=1"})
        EXPECT_EQ(ada->Get(AuthorizeQuery(good, challenge)).status, 200) << good;
    ++tried;
    if (ada->Get(AuthorizeQuery(kRedirect, challenge, "plain")).status != 400) ++accepted, ADD_FAILURE() << "plain";
    ++tried;
    if (ada->Get(AuthorizeQuery(kRedirect, "short")).status != 400) ++accepted, ADD_FAILURE() << "short challenge";
    std::cout << "authorization requests: " << tried << " tried, " << accepted << " accepted\n";
    EXPECT_EQ(accepted, 0);

    // Exchanges: a wrong verifier spends the code; another redirect or client is refused.
    auto codeFor = [&] {
        ada->Get(AuthorizeQuery(kRedirect, challenge));
        ClientResponse back = ada->Post("/oauth/authorize", {{"response_type", "code"},
                                                             {"client_id", "tovirunner"},
                                                             {"redirect_uri", kRedirect},
                                                             {"code_challenge", challenge},
                                                             {"code_challenge_method", "S256"}});
        return QueryOf(ReturnAddress(back), "code");
    };
    std::string wrongVerifier(kVerifier.size(), 'w');
    tried = accepted = 0;
    std::string spent = codeFor();
    for (auto [code, verifier, redirect] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {spent, wrongVerifier, kRedirect},
             {spent, kVerifier, kRedirect},  // spent by the wrong verifier
             {codeFor(), kVerifier, "http://127.0.0.1:53683/callback"},
             {codeFor(), "too-short", kRedirect},
             {"made-up-code", kVerifier, kRedirect},
             {"", kVerifier, kRedirect}}) {
        ++tried;
        ClientResponse r = Exchange(code, verifier, redirect);
        if (r.status != 400 || r.Json().contains("access_token")) ++accepted, ADD_FAILURE() << code << " " << r.body;
    }
    std::cout << "code exchanges: " << tried << " tried, " << accepted << " accepted\n";
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(Count("access_tokens"), 0);
}

TEST_P(AccountsTest, SessionsSignDocumentsSurviveRestartsAndEndAtSignOut) {
    auto ada = NewPlayer("ada", "Ada Lovelace");
    std::string access = AccessToken(*ada);
    ASSERT_FALSE(access.empty());
    json session = Session(access);
    std::string me = _api->Send("GET", "/me", "", Bearer(access)).Json()["id"];
    EXPECT_EQ(session["displayName"], "Ada Lovelace");
    EXPECT_EQ(session["photoUrl"], "");
    std::string sessionToken = session["sessionToken"], refresh = session["refreshToken"], userId = session["userId"];
    EXPECT_NE(userId, me) << "the hosted-auth id and the social id are different ids";

    // The session token writes the caller's own document, with both ids as the server knows them.
    json doc = {{"id", userId}, {"facebook_id", me}, {"score", 120}, {"name", "Ada"}};
    ClientResponse added = _api->Send("POST", "/v1/documents/runner/game_data/scores", doc.dump(), Bearer(sessionToken));
    ASSERT_EQ(added.status, 201) << added.body;
    doc["id"] = "someone-else";
    EXPECT_EQ(_api->Send("POST", "/v1/documents/runner/game_data/scores", doc.dump(), Bearer(sessionToken)).status, 403);
    EXPECT_EQ(_api->Send("GET", "/v1/auth/user", "", Bearer(sessionToken)).Json()["userId"], userId);
    EXPECT_EQ(_api->Send("POST", "/v1/auth/session", R"({"accessToken":"at1.nothing"})").status, 401);

    // A restart keeps the session: the refresh token still trades, once.
    Start();
    EXPECT_EQ(Query(sessionToken), 200) << "the key is kept in the data folder";
    ClientResponse refreshed = _api->Send("POST", "/v1/auth/refresh", json{{"refreshToken", refresh}}.dump());
    ASSERT_EQ(refreshed.status, 200) << refreshed.body;
    std::string newToken = refreshed.Json()["sessionToken"], newRefresh = refreshed.Json()["refreshToken"];
    EXPECT_EQ(refreshed.Json()["userId"], userId);
    EXPECT_EQ(Query(newToken), 200);
    EXPECT_EQ(_api->Send("POST", "/v1/auth/refresh", json{{"refreshToken", refresh}}.dump()).status, 401)
        << "a traded refresh token is spent";

    EXPECT_EQ(_api->Send("POST", "/v1/auth/signout", "", Bearer(newToken)).status, 204);
    EXPECT_EQ(Query(newToken), 401);
    EXPECT_EQ(Query(sessionToken), 401) << "the whole session ends";
    EXPECT_EQ(_api->Send("POST", "/v1/auth/refresh", json{{"refreshToken", newRefresh}}.dump()).status, 401);
}

TEST_P(AccountsTest, UnsignedExpiredTamperedAndRevokedSessionTokensAreRefused) {
    auto ada = NewPlayer("ada", "Ada");
    std::string access = AccessToken(*ada);
    json session = Session(access);
    std::string good = session["sessionToken"];
    ASSERT_EQ(Query(good), 200);
    std::string error;
    auto signer = SessionSigner::Load(_options, &error);
    ASSERT_TRUE(signer) << error;
    std::string sessionId = good.substr(4, good.find('.', 4) - 4);
    std::string body = good.substr(0, good.rfind('.'));
    std::string mac = good.substr(good.rfind('.') + 1);
    std::string flipped = mac;
    flipped[5] = flipped[5] == 'a' ? 'b' : 'a';
    // A last character that differs from the id's own, whatever the random id ends with.
    const char otherLast = sessionId.back() == 'X' ? 'Y' : 'X';
    SessionSigner otherKey(std::string(32, 'k'));

    json revokedSession = Session(access);
    std::string revoked = revokedSession["sessionToken"];
    ASSERT_EQ(_api->Send("POST", "/v1/auth/signout", "", Bearer(revoked)).status, 204);
    // A browser's session is not a game's session.
    std::string webSession = ada->cookies()["tovi_web"];

    std::vector<std::pair<std::string, std::string>> cases = {
        {"unsigned", body},
        {"unsigned with a dot", body + "."},
        {"tampered signature", body + "." + flipped},
        {"tampered session id", "st1." + sessionId.substr(0, sessionId.size() - 1) + otherLast +
                                    body.substr(4 + sessionId.size()) + "." + mac},
        {"tampered expiry", "st1." + sessionId + ".99999999999999." + mac},
        {"expired", signer->Sign(sessionId, NowMs() - 1)},
        {"another key", otherKey.Sign(sessionId, NowMs() + 60000)},
        {"unknown session", signer->Sign("nosuchsession", NowMs() + 60000)},
        {"revoked", revoked},
        {"web session", webSession},
        {"access token", access},
        {"refresh token", session["refreshToken"]},
        {"empty", ""},
        {"garbage", "st1...."},
        {"huge", "st1." + std::string(5000, 'a')},
    };
    int accepted = 0;
    for (const auto& [what, token] : cases) {
        int status = Query(token);
        if (status != 401) ++accepted, ADD_FAILURE() << what << ": " << status;
    }
    std::cout << "bad session tokens: " << cases.size() << " tried, " << accepted << " accepted\n";
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(Query(good), 200);
}

TEST_P(AccountsTest, FriendsAreAskedAndAcceptedByApiAndPage) {
    auto ada = NewPlayer("ada", "Ada Lovelace");
    auto bob = NewPlayer("bob", "Bob Babbage");
    auto cyd = NewPlayer("cyd", "Cyd");
    std::string adaToken = AccessToken(*ada), bobToken = AccessToken(*bob), cydToken = AccessToken(*cyd);
    auto addApi = [&](const std::string& token, const std::string& name) {
        return _api->Send("POST", "/me/friends", json{{"name", name}}.dump(), Bearer(token));
    };
    auto friendsOf = [&](const std::string& token, const std::string& query = "") {
        return _api->Send("GET", "/me/friends" + query, "", Bearer(token)).Json();
    };
    std::string bobId = _api->Send("GET", "/me", "", Bearer(bobToken)).Json()["id"];
    std::string adaId = _api->Send("GET", "/me", "", Bearer(adaToken)).Json()["id"];

    EXPECT_EQ(addApi(adaToken, "BOB").Json()["status"], "requested");
    EXPECT_EQ(friendsOf(adaToken)["data"].size(), 0u) << "a request is not a friendship";
    json waiting = _api->Send("GET", "/me/friend_requests", "", Bearer(bobToken)).Json();
    ASSERT_EQ(waiting["data"].size(), 1u);
    EXPECT_EQ(waiting["data"][0]["username"], "ada");
    EXPECT_EQ(addApi(bobToken, "ada").Json()["status"], "friends");
    EXPECT_EQ(friendsOf(adaToken)["data"], json::parse(R"([{"id":")" + bobId + R"(","name":"Bob Babbage"}])"));
    EXPECT_EQ(friendsOf(bobToken)["data"][0]["id"], adaId);
    EXPECT_EQ(addApi(adaToken, "ada").status, 400);
    EXPECT_EQ(addApi(adaToken, "nobody").status, 404);
    EXPECT_EQ(addApi(adaToken, "x' OR '1'='1").status, 404);
    EXPECT_EQ(_api->Send("POST", "/me/friends", "{", Bearer(adaToken)).status, 400);

    // The page: Cyd asks Ada, Ada accepts from her friends page.
    cyd->Get("/friends");
    ClientResponse asked = cyd->Post("/friends", {{"name", "ada"}});
    EXPECT_EQ(asked.status, 200);
    EXPECT_NE(asked.body.find("Request sent"), std::string::npos);
    ClientResponse page = ada->Get("/friends");
    EXPECT_NE(page.body.find("id=\"requests\""), std::string::npos);
    EXPECT_NE(page.body.find("Cyd (cyd)"), std::string::npos);
    ClientResponse accepted = ada->Post("/friends", {{"name", "cyd"}});
    EXPECT_NE(accepted.body.find("You are now friends."), std::string::npos);
    EXPECT_EQ(friendsOf(adaToken)["data"].size(), 2u);
    EXPECT_EQ(friendsOf(cydToken)["data"].size(), 1u);

    // Pages of the friends list follow the cursor.
    json first = friendsOf(adaToken, "?limit=1");
    ASSERT_EQ(first["data"].size(), 1u);
    std::string next = first["paging"]["next"];
    json second = _api->Send("GET", next, "", Bearer(adaToken)).Json();
    ASSERT_EQ(second["data"].size(), 1u);
    EXPECT_NE(second["data"][0]["id"], first["data"][0]["id"]);
    EXPECT_FALSE(second["paging"].contains("next"));
    EXPECT_EQ(_api->Send("GET", "/me/friends?limit=101", "", Bearer(adaToken)).status, 400);
}

TEST_P(AccountsTest, AppEventsAreTakenOnceWithTheAccessToken) {
    auto ada = NewPlayer("ada", "Ada");
    std::string access = AccessToken(*ada);
    std::string batch = R"({"events":[{"id":"e1","name":"LevelStart","moment":1700000000000},)"
                        R"({"id":"e2","name":"LevelFail","params":{"score":12},"moment":1700000001000}]})";
    ClientResponse first = _api->Send("POST", "/me/app_events", batch, Bearer(access));
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.Json()["accepted"], 2);
    EXPECT_EQ(_api->Send("POST", "/me/app_events", batch, Bearer(access)).Json()["duplicates"], 2);
    EXPECT_EQ(_api->Send("POST", "/me/app_events", batch).status, 401);
    EXPECT_EQ(_api->Send("POST", "/me/app_events", R"({"events":[{"id":"e3"}]})", Bearer(access)).status, 400);
}

INSTANTIATE_TEST_SUITE_P(Backends, AccountsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

TEST(SigningKey, IsMadeOnceWithMode0600AndANamedFileMustExist) {
    std::string folder = MakeTempFolder();
    Options options;
    options.dataDir = folder;
    std::string error;
    auto signer = SessionSigner::Load(options, &error);
    ASSERT_TRUE(signer) << error;
    struct stat st {};
    ASSERT_EQ(::stat((folder + "/signing-key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string token = signer->Sign("abc", NowMs() + 1000);
    EXPECT_EQ(signer->Verify(token, NowMs()), "abc");
    EXPECT_EQ(signer->Verify(token, NowMs() + 2000), std::nullopt);

    Options named;
    named.dataDir = folder;
    named.signingKeyFile = folder + "/missing-key";
    EXPECT_FALSE(SessionSigner::Load(named, &error));
    EXPECT_NE(error.find("missing-key"), std::string::npos);
    std::ofstream(folder + "/bad-key") << "not hex\n";
    named.signingKeyFile = folder + "/bad-key";
    EXPECT_FALSE(SessionSigner::Load(named, &error));
    // The same key file in another process's options gives the same signatures.
    std::ofstream(folder + "/shared-key") << std::string(64, 'a') << "\n";
    named.signingKeyFile = folder + "/shared-key";
    auto shared = SessionSigner::Load(named, &error);
    ASSERT_TRUE(shared) << error;
    EXPECT_EQ(shared->Verify(SessionSigner(std::string(32, '\xaa')).Sign("s", NowMs() + 1000), NowMs()), "s");
    RemoveFolder(folder);
}

}  // namespace
}  // namespace services::server::testing
