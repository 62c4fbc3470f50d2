/*
 * Walks the sign-in, consent and friends pages over one curl handle by fetching HTML, picking
 * hidden form fields out of it with plain text searches and posting them back. Each request goes
 * through Fetch, which fills a Page through the two curl callbacks; the handle keeps cookies
 * between calls, so a sign-in made by one step holds for the next. Curl does not follow redirects
 * here: SignIn and Authorize act on status 303 and the location themselves. Problems travel back
 * as text, with an empty string for success.
 */
#include "services_client/scripted_browser.h"

#include "services_client/curl_library.h"

#include <cstdlib>

#include "services_client/http_worker.h"
#include "services_client/loopback_receiver.h"

namespace services {

namespace {

// Curl treats a return other than the byte count as a failed transfer, so returning 0 ends an
// oversized page with an error in Fetch. The size is tested before appending, so the body can pass
// 4 MiB by one chunk.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* page = static_cast<ScriptedBrowser::Page*>(user);
    if (page->body.size() > (4u << 20)) return 0;
    page->body.append(data, size * count);
    return size * count;
}

// Curl hands over one header line per call, with its line end still on it. "Location: /friends" is
// stored as "/friends"; other lines are accepted and ignored.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* page = static_cast<ScriptedBrowser::Page*>(user);
    std::string_view line(data, size * count);
    if (line.size() > 9 && (line.substr(0, 9) == "Location:" || line.substr(0, 9) == "location:")) {
        line.remove_prefix(9);
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        page->location = std::string(line);
    }
    return size * count;
}

// The value of attribute `name` inside one tag's text.
std::string Attribute(std::string_view tag, std::string_view name) {
    // The leading space keeps a search for name from matching the tail of a longer attribute such
    // as data-name.
    std::string key = " " + std::string(name) + "=\"";
    size_t at = tag.find(key);
    if (at == std::string_view::npos) return {};
    at += key.size();
    size_t end = tag.find('"', at);
    return HtmlUnescape(tag.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
}

// The page's own error line (`<p class="error" id="error">...</p>`), or "".
std::string PageError(const std::string& html) {
    const std::string marker = "id=\"error\">";
    size_t at = html.find(marker);
    if (at == std::string::npos) return {};
    at += marker.size();
    return HtmlUnescape(std::string_view(html).substr(at, html.find('<', at) - at));
}

}  // namespace

std::string HtmlUnescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        // One pass over the text, so decoded output is not decoded again: "&amp;lt;" becomes
        // "&lt;", not "<". An '&' that starts none of these five is kept as it is.
        static const std::pair<std::string_view, char> ENTITIES[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
        bool matched = false;
        for (const auto& [entity, ch] : ENTITIES) {
            if (text.substr(i, entity.size()) == entity) {
                out += ch;
                i += entity.size() - 1;
                matched = true;
                break;
            }
        }
        if (!matched) out += '&';
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> HiddenFields(const std::string& html, const std::string& action) {
    std::vector<std::pair<std::string, std::string>> fields;
    // Matches the tag text literally, so method must come before action with exactly this spacing;
    // a form laid out otherwise gives no fields.
    size_t form = html.find("<form method=\"post\" action=\"" + action + "\"");
    if (form == std::string::npos) return fields;
    size_t end = html.find("</form>", form);
    std::string_view inside = std::string_view(html).substr(form, end == std::string::npos ? std::string::npos : end - form);
    // Searching from at + 1 moves past the current tag. Inputs that are not hidden are skipped, so
    // callers add the values a person would type.
    for (size_t at = inside.find("<input"); at != std::string_view::npos; at = inside.find("<input", at + 1)) {
        std::string_view tag = inside.substr(at, inside.find('>', at) - at);
        if (Attribute(tag, "type") != "hidden") continue;
        fields.emplace_back(Attribute(tag, "name"), Attribute(tag, "value"));
    }
    return fields;
}

std::string ScriptedBrowser::PasswordFromEnvironment() {
    const char* given = std::getenv("TOVI_SCRIPT_PASSWORD");
    return given && *given ? std::string(given) : std::string(DEFAULT_PASSWORD);
}

ScriptedBrowser::ScriptedBrowser(std::string base, std::string name, std::string password)
    : _base(std::move(base)), _name(std::move(name)), _password(std::move(password)) {
    // Without the library or a handle _curl stays null, and each Fetch then reports an error
    // instead of sending anything.
    const CurlLibrary* library = Curl(&_unavailable);
    CURL* curl = library ? library->easy_init() : nullptr;
    _curl = curl;
    if (!curl) return;
    Curl()->easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // the cookie engine, in memory
    Curl()->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    Curl()->easy_setopt(curl, CURLOPT_PROXY, "");
    Curl()->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 2000L);
    Curl()->easy_setopt(curl, CURLOPT_TIMEOUT_MS, 5000L);
    Curl()->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    Curl()->easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
    Curl()->easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
}

ScriptedBrowser::~ScriptedBrowser() {
    if (_curl) Curl()->easy_cleanup(static_cast<CURL*>(_curl));
}

ScriptedBrowser::Page ScriptedBrowser::Fetch(const std::string& method, const std::string& url,
                                             const std::vector<std::pair<std::string, std::string>>& form) {
    Page page;
    CURL* curl = static_cast<CURL*>(_curl);
    if (!curl) {
        page.error = _unavailable.empty() ? "no HTTP client" : _unavailable;
        return page;
    }
    Curl()->easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The page is local to this call, so both pointers must be set anew before each easy_perform;
    // those left from the last call may no longer point at a live Page.
    Curl()->easy_setopt(curl, CURLOPT_WRITEDATA, &page);
    Curl()->easy_setopt(curl, CURLOPT_HEADERDATA, &page);
    std::string body;
    if (method == "POST") {
        for (const auto& [k, v] : form) body += (body.empty() ? "" : "&") + UrlEncode(k) + "=" + UrlEncode(v);
        // The size must be set before COPYPOSTFIELDS, which uses it to know how much to copy. Curl
        // keeps its own copy, so body may go away afterwards.
        Curl()->easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        Curl()->easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body.c_str());
    } else {
        // Turns the shared handle back to GET after an earlier POST.
        Curl()->easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    CURLcode code = Curl()->easy_perform(curl);
    if (code != CURLE_OK) {
        page.error = Curl()->easy_strerror(code);
        return page;
    }
    // Reached only when an answer came; after a failed transfer status stays 0, which matches none
    // of the codes the callers test for.
    Curl()->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &page.status);
    return page;
}

std::string ScriptedBrowser::Absolute(const std::string& location) const {
    return location.starts_with("/") ? _base + location : location;
}

std::string ScriptedBrowser::SignIn(const std::string& next, Page* landed) {
    const std::string nextQuery = "?next=" + UrlEncode(next);
    Page form = Fetch("GET", _base + "/signin" + nextQuery);
    if (!form.error.empty() || form.status != 200) return "the sign-in page did not open (" + form.error + ")";
    auto fields = HiddenFields(form.body, "/signin");
    fields.emplace_back("name", _name);
    fields.emplace_back("password", _password);
    Page signedIn = Fetch("POST", _base + "/signin", fields);
    if (signedIn.status == 401) {
        // Unknown name (or a wrong password): make the account.
        Page signup = Fetch("GET", _base + "/signup" + nextQuery);
        auto up = HiddenFields(signup.body, "/signup");
        up.emplace_back("name", _name);
        up.emplace_back("display_name", _name);
        up.emplace_back("password", _password);
        signedIn = Fetch("POST", _base + "/signup", up);
        // A 409 here means the name is taken, so the earlier 401 was for a wrong password and not
        // an unknown name.
        if (signedIn.status == 409) return "the account '" + _name + "' exists and refused the scripted password";
    }
    if (!signedIn.error.empty()) return "the sign-in page did not answer (" + signedIn.error + ")";
    // Both the sign-in and the sign-up posts must end in a 303 with a location; anything else is
    // reported, with the page's own error line when it has one.
    if (signedIn.status != 303 || signedIn.location.empty()) {
        std::string why = PageError(signedIn.body);
        return "signing in as '" + _name + "' was refused (" + std::to_string(signedIn.status) +
               (why.empty() ? "" : ": " + why) + ")";
    }
    *landed = Fetch("GET", Absolute(signedIn.location));
    if (!landed->error.empty()) return "the page after signing in did not open (" + landed->error + ")";
    return {};
}

std::string ScriptedBrowser::Authorize(const std::string& authorizeUrl) {
    Page consent = Fetch("GET", authorizeUrl);
    if (!consent.error.empty()) return "the sign-in page did not open (" + consent.error + ")";
    if (consent.status == 303) {
        // Not signed in on the pages yet: the page sends us to sign in and back.
        std::string location = consent.location;
        size_t query = location.find('?');
        // For "/signin?next=%2Ffriends" this gives "/friends", which SignIn encodes again. Its
        // landing page overwrites consent, so the checks below apply to whichever page was
        // reached.
        std::string target = query == std::string::npos ? std::string() : QueryValue(location.substr(query + 1), "next");
        if (target.empty()) target = "/friends";
        std::string problem = SignIn(target, &consent);
        if (!problem.empty()) return problem;
    }
    if (consent.status != 200) return "the consent page answered " + std::to_string(consent.status);
    auto fields = HiddenFields(consent.body, "/oauth/authorize");
    if (fields.empty()) return "the consent page holds no form";
    Page allowed = Fetch("POST", _base + "/oauth/authorize", fields);
    if (allowed.status != 200) return "allowing the game was refused (" + std::to_string(allowed.status) + ")";
    const std::string marker = "id=\"continue\" href=\"";
    size_t at = allowed.body.find(marker);
    if (at == std::string::npos) return "the page after allowing names no way back to the game";
    at += marker.size();
    // The href is HTML text, so "&amp;" between query values must turn into '&' before the fetch;
    // otherwise the receiver would see a parameter named "amp;state" instead of "state".
    std::string back = HtmlUnescape(std::string_view(allowed.body).substr(at, allowed.body.find('"', at) - at));
    Page returned = Fetch("GET", back);
    if (!returned.error.empty()) return "the game's loopback address did not answer (" + returned.error + ")";
    return {};
}

std::string ScriptedBrowser::AddFriend(const std::string& friendName) {
    Page friends;
    std::string problem = SignIn("/friends", &friends);
    if (!problem.empty()) return problem;
    // Only the page's CSRF token: the first form there may be another request's Accept.
    std::vector<std::pair<std::string, std::string>> fields;
    // A hidden name from that other form would otherwise be posted beside the one added below.
    for (auto& field : HiddenFields(friends.body, "/friends"))
        if (field.first == "csrf") fields.push_back(field);
    fields.emplace_back("name", friendName);
    Page asked = Fetch("POST", _base + "/friends", fields);
    if (asked.status != 200) return "the friend request to '" + friendName + "' was refused (" + std::to_string(asked.status) + ")";
    return {};
}

}  // namespace services
