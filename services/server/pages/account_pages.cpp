// HTML pages of the sign-in half. No script: plain forms posting to this origin. Every form
// carries a CSRF token equal to the "tovi_csrf" cookie (double submit); a post without it,
// with another, or with a foreign Origin changes nothing. A browser's sign-in is a "web"
// session in the "tovi_web" cookie (HttpOnly), never accepted as a game's session token.
#include "services_server/pages/account_pages.h"

#include "services_server/common/util.h"
#include "services_server/pages/html.h"

namespace services::server {

namespace {

constexpr const char* kCsrfCookie = "tovi_csrf";
constexpr const char* kWebCookie = "tovi_web";

using Form = std::vector<std::pair<std::string, std::string>>;

// The first pair with the name wins, so "a=1&a=2" gives "1". A missing field and an empty one both
// come back as an empty string, and callers treat them alike.
std::string Field(const Form& form, std::string_view name) {
    for (const auto& [k, v] : form)
        if (k == name) return v;
    return {};
}

// The page's CSRF token: the browser's cookie when it has a well-formed one, else a new one
// (set on the answer by Finish).
struct PageState {
    std::string csrf;
    bool newCsrf = false;
};

PageState StateOf(const Request& request) {
    PageState state;
    auto cookie = request.Cookie(kCsrfCookie);
    // Only 32 letters and digits are accepted, which is why CsrfField can put the value into an
    // attribute without escaping it. Any other cookie is replaced, not reported.
    if (cookie && cookie->size() == 32 && cookie->find_first_not_of(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") == std::string::npos) {
        state.csrf = *cookie;
    } else {
        // The length must stay equal to the 32 tested above and in PostIsOurs, or the site's own
        // forms would be refused.
        state.csrf = RandomId(32);
        state.newCsrf = true;
    }
    return state;
}

// Pages with a form go through here. Without the cookie, a first-time visitor's form would hold a
// token that PostIsOurs has nothing to compare with. The cookie has no Max-Age, so it lasts for
// the browser session.
Response Finish(Response response, const PageState& state) {
    if (state.newCsrf)
        response.With("Set-Cookie", std::string(kCsrfCookie) + "=" + state.csrf + "; Path=/; HttpOnly; SameSite=Lax");
    return response;
}

std::string CsrfField(const PageState& state) {
    return "<input type=\"hidden\" name=\"csrf\" value=\"" + state.csrf + "\">";
}

std::string HiddenField(std::string_view name, std::string_view value) {
    return "<input type=\"hidden\" name=\"" + HtmlEscape(name) + "\" value=\"" + HtmlEscape(value) + "\">";
}

// A post counts only with the cookie's token in its form and, when the browser says where it
// comes from, from this site.
bool PostIsOurs(const Request& request, const Form& form) {
    auto cookie = request.Cookie(kCsrfCookie);
    std::string sent = Field(form, "csrf");
    // The length test matters for an empty cookie: Field gives an empty string for a missing
    // token, and the two would otherwise compare equal.
    if (!cookie || cookie->size() != 32 || !ConstantTimeEquals(*cookie, sent)) return false;
    // Browsers that say where a request comes from are believed first: with this site's
    // no-referrer policy they send "Origin: null" even for its own forms.
    if (const std::string* site = request.FindHeader("sec-fetch-site")) return *site == "same-origin";
    if (const std::string* origin = request.FindHeader("origin")) {
        const std::string* host = request.FindHeader("host");
        if (!host || (*origin != "http://" + *host && *origin != "https://" + *host)) return false;
    }
    return true;
}

Response Forbidden() {
    return Response::Html(403, HtmlPage("Refused", "<h1>Refused</h1><p class=\"error\">This form was not sent from "
                                                  "this site's own page. Open the page again and retry.</p>"));
}

// Where to go after signing in: only a path on this site.
std::string SafeNext(std::string_view next) {
    if (next.size() > 2048 || !next.starts_with('/') || next.starts_with("//") || next.starts_with("/\\")) return "/friends";
    // The result goes into a Location header, where a line break could start another header. The
    // loop takes unsigned char so that UTF-8 bytes from 0x80 up are not negative and do not fall
    // under the 0x20 test.
    for (unsigned char c : next)
        if (c < 0x20 || c == 0x7f || c == '\\') return "/friends";
    return std::string(next);
}

// Checks the cookie's signature first and asks the store second, so a made-up cookie costs no
// lookup. The store is asked for a "web" session only. sessionId is filled as soon as the
// signature holds, even if no account is then found, so callers must look at the returned account
// before using it.
std::optional<Account> WebCaller(AccountService& service, const Request& request, std::string* sessionId = nullptr) {
    auto cookie = request.Cookie(kWebCookie);
    if (!cookie) return std::nullopt;
    auto id = service.signer->Verify(*cookie, NowMs());
    if (!id) return std::nullopt;
    if (sessionId) *sessionId = *id;
    return service.store.AccountOfSession(*id, "web");
}

// Opens a session in the store and puts its signed id into the cookie, with the session, the token
// and the cookie all given the same lifetime. The next path must already have been through
// SafeNext, since it is used here as it stands.
Response SignedIn(AccountService& service, const Account& account, const std::string& next) {
    auto session = service.store.OpenSession(account.userId, "web", service.times.webMs);
    std::string token = service.signer->Sign(session.sessionId, NowMs() + service.times.webMs);
    // A 303 makes the browser follow with a GET, so reloading the landing page does not send the
    // password again. Max-Age is in seconds while webMs is in milliseconds: 3600000 becomes 3600.
    return Response::Redirect(next, 303)
        .With("Set-Cookie", std::string(kWebCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Lax; Max-Age=" +
                                std::to_string(service.times.webMs / 1000));
}

// An empty message gives no markup at all, so the forms can call this without a test of their own.
std::string Error(std::string_view message) {
    return message.empty() ? std::string() : "<p class=\"error\" id=\"error\">" + HtmlEscape(message) + "</p>";
}

// Also redraws the form after a refused post, with the names filled in again but never the
// password. The length limits in the markup only help the browser's user; the POST handler checks
// the values itself.
Response SignUpForm(const PageState& state, std::string_view next, std::string_view name, std::string_view displayName,
                    std::string_view error, int status = 200) {
    // In the link, next is percent-encoded and then HTML-escaped, because it is a query value
    // inside an attribute. An "&" in it becomes "%26" and so stays part of next instead of
    // starting another parameter.
    std::string body = "<h1>Create an account</h1>" + Error(error) +
                       "<form method=\"post\" action=\"/signup\">" + CsrfField(state) + HiddenField("next", next) +
                       "<label for=\"name\">Sign-in name</label><input id=\"name\" name=\"name\" required minlength=\"3\" "
                       "maxlength=\"32\" autocomplete=\"username\" value=\"" + HtmlEscape(name) + "\">"
                       "<label for=\"display_name\">Display name</label><input id=\"display_name\" name=\"display_name\" "
                       "required maxlength=\"64\" value=\"" + HtmlEscape(displayName) + "\">"
                       "<label for=\"password\">Password</label><input id=\"password\" name=\"password\" type=\"password\" "
                       "required minlength=\"8\" autocomplete=\"new-password\">"
                       "<button type=\"submit\">Create account</button></form>"
                       "<p class=\"note\">Have an account? <a href=\"/signin?next=" + HtmlEscape(PercentEncode(next)) +
                       "\">Sign in</a>.</p>";
    return Finish(Response::Html(status, HtmlPage("Create an account", body)), state);
}

// next travels in both the hidden field and the sign-up link, so an app's authorization request is
// still there after a wrong password or a change to the other form.
Response SignInForm(const PageState& state, std::string_view next, std::string_view name, std::string_view error,
                    int status = 200) {
    std::string body = "<h1>Sign in</h1>" + Error(error) + "<form method=\"post\" action=\"/signin\">" +
                       CsrfField(state) + HiddenField("next", next) +
                       "<label for=\"name\">Sign-in name</label><input id=\"name\" name=\"name\" required "
                       "autocomplete=\"username\" value=\"" + HtmlEscape(name) + "\">"
                       "<label for=\"password\">Password</label><input id=\"password\" name=\"password\" type=\"password\" "
                       "required autocomplete=\"current-password\">"
                       "<button type=\"submit\">Sign in</button></form>"
                       "<p class=\"note\">New here? <a href=\"/signup?next=" + HtmlEscape(PercentEncode(next)) +
                       "\">Create an account</a>.</p>";
    return Finish(Response::Html(status, HtmlPage("Sign in", body)), state);
}

// Reads both lists from the store when it is called, so a handler must make its change first for
// the page to show it.
Response FriendsView(AccountService& service, const Account& me, const PageState& state, std::string_view message,
                     std::string_view error, int status = 200) {
    std::string body = "<h1>Friends of " + HtmlEscape(me.displayName) + "</h1>" + Error(error);
    if (!message.empty()) body += "<p class=\"note\" id=\"message\">" + HtmlEscape(message) + "</p>";
    auto incoming = service.store.IncomingRequests(me.userId);
    if (!incoming.empty()) {
        body += "<h2>Asking to be your friend</h2><table id=\"requests\"><tbody>";
        // Accepting is the same post as adding a friend by name: each row's form sends the asker's
        // sign-in name to /friends. The inline style undoes the box that the shared stylesheet
        // draws around forms.
        for (const auto& f : incoming)
            body += "<tr><td>" + HtmlEscape(f.displayName) + " (" + HtmlEscape(f.name) +
                    ")</td><td><form method=\"post\" action=\"/friends\" style=\"padding:0;background:none\">" +
                    CsrfField(state) + HiddenField("name", f.name) +
                    "<button type=\"submit\" style=\"margin:0\">Accept</button></form></td></tr>";
        body += "</tbody></table>";
    }
    auto friends = service.store.Friends(me.userId, "", 100);
    body += "<h2>Your friends</h2>";
    if (friends.empty()) {
        body += "<p class=\"note\">No friends yet.</p>";
    } else {
        body += "<table id=\"friends\"><tbody>";
        for (const auto& f : friends)
            body += "<tr><td>" + HtmlEscape(f.displayName) + "</td><td>" + HtmlEscape(f.name) + "</td></tr>";
        body += "</tbody></table>";
    }
    body += "<h2>Add a friend</h2><form method=\"post\" action=\"/friends\">" + CsrfField(state) +
            "<label for=\"friend\">Their sign-in name</label><input id=\"friend\" name=\"name\" required>"
            "<button type=\"submit\">Send request</button></form>"
            "<form method=\"post\" action=\"/signout\" style=\"margin-top:16px\">" + CsrfField(state) +
            "<button type=\"submit\">Sign out</button></form>";
    return Finish(Response::Html(status, HtmlPage("Friends", body)), state);
}

// The authorization request of RFC 6749 4.1.1 with PKCE (RFC 7636), for native apps waiting
// on a loopback address (RFC 8252 7.3).
struct AuthorizeRequest {
    std::string clientId, redirectUri, challenge, state;
};

// Used for the query of the GET and again for the form of the POST, since hidden fields come back
// from the browser and may have changed. The first failing check sets the error and ends the
// chain; on success the error is left untouched.
std::optional<AuthorizeRequest> ReadAuthorize(const std::vector<std::pair<std::string, std::string>>& pairs,
                                              std::string* error) {
    auto get = [&](std::string_view n) { return Field(pairs, n); };
    // The values are matched to the struct's fields by position, so this order must follow the
    // declaration.
    AuthorizeRequest a{get("client_id"), get("redirect_uri"), get("code_challenge"), get("state")};
    if (get("response_type") != "code") *error = "response_type must be \"code\"";
    else if (a.clientId.empty() || a.clientId.size() > 100 || !IsValidUtf8(a.clientId)) *error = "client_id is required";
    else if (!IsLoopbackRedirect(a.redirectUri))
        *error = "redirect_uri must be a loopback address: http://127.0.0.1:PORT/... or http://[::1]:PORT/...";
    else if (get("code_challenge_method") != "S256") *error = "code_challenge_method must be S256";
    else if (!IsValidChallenge(a.challenge)) *error = "code_challenge must be 43 base64url characters";
    else if (a.state.size() > 512 || !IsValidUtf8(a.state)) *error = "state is too long";
    else if (std::string scope = get("scope"); !scope.empty() && scope != "public_profile")
        *error = "only the scope public_profile is offered";
    else return a;
    return std::nullopt;
}

// The error is shown on a page here and not sent to redirect_uri, because that address may be the
// very value that failed.
Response BadAuthorize(std::string_view error) {
    return Response::Html(400, HtmlPage("Sign-in refused", "<h1>Sign-in refused</h1>" + Error(error)));
}

// Rebuilds the request's own path and query so that sign-in can return to it. The caller encodes
// the whole result once more as the value of next: a state of "a&b" is "a%26b" here and "a%2526b"
// in the sign-in link.
std::string AuthorizeTarget(const Request& request) {
    std::string target = "/oauth/authorize?";
    bool first = true;
    for (const auto& [k, v] : request.query) {
        if (!first) target += "&";
        first = false;
        target += PercentEncode(k) + "=" + PercentEncode(v);
    }
    return target;
}

// The server stores nothing between showing this form and receiving it, so the whole request is
// carried in hidden fields. The two constants are the only values ReadAuthorize accepts. Scope is
// not carried, and ReadAuthorize takes an absent one.
std::string ConsentForm(const PageState& state, const AuthorizeRequest& a, const Account& me) {
    return "<h1>Sign in to the game</h1><p>Signed in as <b>" + HtmlEscape(me.displayName) + "</b>. <b>" +
           HtmlEscape(a.clientId) + "</b> asks for your public profile (name and friends list).</p>"
           "<form method=\"post\" action=\"/oauth/authorize\">" + CsrfField(state) + HiddenField("response_type", "code") +
           HiddenField("client_id", a.clientId) + HiddenField("redirect_uri", a.redirectUri) +
           HiddenField("code_challenge", a.challenge) + HiddenField("code_challenge_method", "S256") +
           HiddenField("state", a.state) + "<button type=\"submit\" id=\"allow\">Allow</button></form>";
}

}  // namespace

// Handlers that need the service hold their own shared_ptr copy, so it lives as long as the router
// keeps them. Each POST handler parses the form and calls PostIsOurs before it reads or changes
// anything else; a new one must keep that order.
void RegisterAccountPages(Router& router, std::shared_ptr<AccountService> service) {
    router.Add("GET", "/signup", [](const Request& r) {
        return SignUpForm(StateOf(r), SafeNext(r.QueryValue("next").value_or("")), "", "", "");
    });
    router.Add("POST", "/signup", [service](const Request& r) {
        PageState state = StateOf(r);
        auto form = ParseForm(r.body);
        if (!form || !PostIsOurs(r, *form)) return Forbidden();
        // The hidden field comes from the browser, so it is checked again although the GET had
        // already cleaned it.
        std::string next = SafeNext(Field(*form, "next"));
        std::string name = Field(*form, "name"), display = Field(*form, "display_name"), password = Field(*form, "password");
        // The normalized name is what the store gets, while the name as typed goes back into a
        // redrawn form.
        auto normal = NormalizeName(name);
        if (!normal) return SignUpForm(state, next, "", display, "A sign-in name is 3 to 32 letters, digits, '_', '.' or '-'.", 400);
        if (!IsValidDisplayName(display))
            return SignUpForm(state, next, name, "", "A display name is 1 to 64 characters.", 400);
        if (!IsValidPassword(password))
            return SignUpForm(state, next, name, display, "A password is 8 to 1024 characters.", 400);
        Account account;
        // Whether a name is free is learned from the sign-up call itself, not from a lookup before
        // it, which another sign-up could overtake.
        if (service->store.SignUp(*normal, display, password, &account) == AccountStore::SignUpResult::NameTaken)
            return SignUpForm(state, next, name, display, "That sign-in name is taken.", 409);
        return Finish(SignedIn(*service, account, next), state);
    });
    router.Add("GET", "/signin", [](const Request& r) {
        return SignInForm(StateOf(r), SafeNext(r.QueryValue("next").value_or("")), "", "");
    });
    router.Add("POST", "/signin", [service](const Request& r) {
        PageState state = StateOf(r);
        auto form = ParseForm(r.body);
        if (!form || !PostIsOurs(r, *form)) return Forbidden();
        std::string next = SafeNext(Field(*form, "next"));
        std::string name = Field(*form, "name"), password = Field(*form, "password");
        auto normal = NormalizeName(name);
        Account account;
        // A malformed name or a password over 1024 bytes counts as Wrong without asking the store.
        // The visitor gets the same answer as for a wrong password, so it does not tell which part
        // failed.
        auto result = normal && password.size() <= 1024
                          ? service->store.SignIn(*normal, password, service->ClientAddress(r), &account)
                          : AccountStore::SignInResult::Wrong;
        switch (result) {
            case AccountStore::SignInResult::Ok: return Finish(SignedIn(*service, account, next), state);
            case AccountStore::SignInResult::Limited:
                // The header is in seconds: a window of 900000 ms gives "900".
                return SignInForm(state, next, name, "Too many wrong passwords. Wait a quarter of an hour and retry.", 429)
                    .With("Retry-After", std::to_string(service->store.limits().windowMs / 1000));
            case AccountStore::SignInResult::Wrong: break;
        }
        return SignInForm(state, next, name, "Wrong name or password.", 401);
    });
    router.Add("POST", "/signout", [service](const Request& r) {
        auto form = ParseForm(r.body);
        if (!form || !PostIsOurs(r, *form)) return Forbidden();
        std::string sessionId;
        // The session is revoked in the store as well, because clearing the cookie only affects
        // this browser. With no valid session the visitor is still redirected and the cookie still
        // cleared.
        if (WebCaller(*service, r, &sessionId)) service->store.RevokeSession(sessionId);
        // Max-Age=0 makes the browser drop the cookie. Name and path must match those used in
        // SignedIn, or it would count as a different cookie.
        return Response::Redirect("/signin", 303)
            .With("Set-Cookie", std::string(kWebCookie) + "=; Path=/; HttpOnly; SameSite=Lax; Max-Age=0");
    });
    router.Add("GET", "/friends", [service](const Request& r) {
        auto me = WebCaller(*service, r);
        if (!me) return Response::Redirect("/signin?next=%2Ffriends", 303);
        return FriendsView(*service, *me, StateOf(r), "", "");
    });
    router.Add("POST", "/friends", [service](const Request& r) {
        PageState state = StateOf(r);
        auto form = ParseForm(r.body);
        if (!form || !PostIsOurs(r, *form)) return Forbidden();
        auto me = WebCaller(*service, r);
        if (!me) return Response::Redirect("/signin?next=%2Ffriends", 303);
        auto name = NormalizeName(Field(*form, "name"));
        // A name that cannot be normalized belongs to nobody, so it gets the same 404 answer as a
        // well-formed name without a player.
        auto result = name ? service->store.AddFriend(me->userId, *name) : AccountStore::FriendResult::Unknown;
        switch (result) {
            case AccountStore::FriendResult::Friends: return FriendsView(*service, *me, state, "You are now friends.", "");
            // Asking twice gets the same reply as asking once, so sending the form again does not
            // look like an error.
            case AccountStore::FriendResult::Requested:
            case AccountStore::FriendResult::AlreadyRequested:
                return FriendsView(*service, *me, state, "Request sent: they see it on their friends page.", "");
            case AccountStore::FriendResult::Self:
                return FriendsView(*service, *me, state, "", "You cannot add yourself.", 400);
            case AccountStore::FriendResult::Unknown: break;
        }
        return FriendsView(*service, *me, state, "", "No player has that sign-in name.", 404);
    });
    router.Add("GET", "/oauth/authorize", [service](const Request& r) {
        std::string error;
        // The request is checked before the visitor's session, so a faulty one is refused at once
        // and not after a sign-in.
        auto a = ReadAuthorize(r.query, &error);
        if (!a) return BadAuthorize(error);
        auto me = WebCaller(*service, r);
        if (!me) return Response::Redirect("/signin?next=" + PercentEncode(AuthorizeTarget(r)), 303);
        PageState state = StateOf(r);
        return Finish(Response::Html(200, HtmlPage("Sign in to the game", ConsentForm(state, *a, *me))), state);
    });
    router.Add("POST", "/oauth/authorize", [service](const Request& r) {
        auto form = ParseForm(r.body);
        if (!form || !PostIsOurs(r, *form)) return Forbidden();
        std::string error;
        auto a = ReadAuthorize(*form, &error);
        if (!a) return BadAuthorize(error);
        auto me = WebCaller(*service, r);
        // The authorization values are in the form body here, not in the query AuthorizeTarget
        // reads, so this redirect carries no next.
        if (!me) return Response::Redirect("/signin", 303);
        // The code is stored with the user, client, redirect address and challenge it was granted
        // for, and is given a lifetime of codeMs.
        std::string code = service->store.IssueCode({me->userId, a->clientId, a->redirectUri, a->challenge},
                                                    service->times.codeMs);
        // A redirect address may have a query of its own: one ending in "/cb?x=1" gets
        // "&code=...", one ending in "/cb" gets "?code=...".
        std::string location = a->redirectUri + (a->redirectUri.find('?') == std::string::npos ? "?" : "&") +
                               "code=" + code;
        if (!a->state.empty()) location += "&state=" + PercentEncode(a->state);
        // Not a 303: browsers hold a redirect after a form post to the page's form-action
        // ('self'), which the app's loopback address is not. A refresh is a plain navigation.
        std::string escaped = HtmlEscape(location);
        // The address is escaped because it stands inside attributes; the browser turns "&amp;"
        // back into "&" before following it. The link serves browsers that do not act on the
        // refresh.
        std::string body = "<meta http-equiv=\"refresh\" content=\"0;url=" + escaped +
                           "\"><h1>Signed in</h1><p>Returning to the game&hellip; If nothing happens, "
                           "<a id=\"continue\" href=\"" + escaped + "\">continue</a>.</p>";
        // This page has no form, so it needs no token and does not go through Finish.
        return Response::Html(200, HtmlPage("Signed in", body));
    });
}

}  // namespace services::server
