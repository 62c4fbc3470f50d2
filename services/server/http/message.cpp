/*
 * Implements the request and response helpers and the text codecs that handlers and the router
 * build on. Lookups on a Request scan its vectors in order and return the first match, mostly as
 * pointers or views into the request, so those results last only as long as it stays unchanged.
 * The Response factories fill in status, type, body and fixed headers, and With adds more.
 * Decoders and parsers report bad input by returning nothing, so a caller must test the result
 * before using it.
 */
#include "services_server/http/message.h"

#include <strings.h>

namespace services::server {

namespace {

// Equal sizes are required first, so strncasecmp stays inside both views, which need not end in a
// NUL.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The value of one hex digit in either case, or -1, which PercentDecode takes as a malformed
// escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

const std::string* Request::FindHeader(std::string_view name) const {
    for (const Header& h : headers)
        if (EqualsNoCase(h.name, name)) return &h.value;
    return nullptr;
}

// Names compare case-sensitively, unlike headers. A parameter present without a value gives an
// empty view, which differs from nothing; of duplicates the first wins.
std::optional<std::string_view> Request::QueryValue(std::string_view name) const {
    for (const auto& [key, value] : query)
        if (key == name) return std::string_view(value);
    return std::nullopt;
}

// The scheme matches in any case and spaces around the token are dropped: "bearer  abc " gives
// "abc". A header with the scheme and no token counts as no token. The view points into the stored
// header value.
std::optional<std::string_view> Request::BearerToken() const {
    const std::string* auth = FindHeader("authorization");
    if (!auth) return std::nullopt;
    std::string_view v = *auth;
    if (v.size() < 7 || !EqualsNoCase(v.substr(0, 7), "bearer ")) return std::nullopt;
    v.remove_prefix(7);
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    if (v.empty()) return std::nullopt;
    return v;
}

std::optional<std::string> Request::Cookie(std::string_view name) const {
    const std::string* header = FindHeader("cookie");
    if (!header) return std::nullopt;
    std::string_view rest = *header;
    while (!rest.empty()) {
        size_t end = rest.find(';');
        std::string_view part = rest.substr(0, end);
        // The rest moves past the ';' before the part is examined, so skipping a part below cannot
        // loop forever.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        // Only the first '=' separates name from value, so "id=x=y" gives "x=y" for id. The value
        // is returned as sent, without unquoting or decoding.
        size_t eq = part.find('=');
        if (eq == std::string_view::npos) continue;
        if (part.substr(0, eq) == name) return std::string(part.substr(eq + 1));
    }
    return std::nullopt;
}

const std::string* Response::FindHeader(std::string_view name) const {
    for (const Header& h : headers)
        if (EqualsNoCase(h.name, name)) return &h.value;
    return nullptr;
}

Response Response::Json(int status, const nlohmann::json& body) {
    Response r;
    r.status = status;
    r.contentType = "application/json";
    // Strings reaching here were checked as UTF-8 on the way in; replace rather than throw if
    // something slipped through.
    r.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    r.With("Cache-Control", "no-store");
    return r;
}

// The body is sent without being parsed or checked, so the caller must have written valid JSON,
// with strings passed through AppendJsonString.
Response Response::JsonText(int status, std::string body) {
    Response r;
    r.status = status;
    r.contentType = "application/json";
    r.body = std::move(body);
    r.With("Cache-Control", "no-store");
    return r;
}

Response Response::Error(int status, std::string_view message) {
    return Json(status, nlohmann::json{{"error", std::string(message)}});
}

Response Response::Html(int status, std::string body) {
    Response r;
    r.status = status;
    r.contentType = "text/html; charset=utf-8";
    r.body = std::move(body);
    // With default-src 'none' a page can run no script, inline or loaded. Inline styles, images
    // from the same origin or data: URLs, and forms posting back to the same origin still work; a
    // page needing more must have this policy widened.
    r.With("Content-Security-Policy",
           "default-src 'none'; style-src 'unsafe-inline'; img-src 'self' data:; "
           "form-action 'self'; frame-ancestors 'none'");
    r.With("X-Content-Type-Options", "nosniff");
    r.With("X-Frame-Options", "DENY");
    r.With("Referrer-Policy", "no-referrer");
    return r;
}

// The default 303 makes the client fetch the location with GET even after a POST. contentType
// stays empty, so no Content-Type is sent.
Response Response::Redirect(std::string location, int status) {
    Response r;
    r.status = status;
    r.With("Location", std::move(location));
    r.With("Cache-Control", "no-store");
    return r;
}

std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: "%4" has size 2, and 0 + 2 >= 2 refuses it,
            // while "%41" has size 3 and passes.
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            char decoded = static_cast<char>(hi * 16 + lo);
            // A NUL would cut the text short wherever it is later used as a C string.
            if (decoded == '\0') return std::nullopt;
            out.push_back(decoded);
            // Together with the loop's own step this passes the whole escape, so decoded output is
            // never decoded again: "%2541" becomes "%41", not "A".
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Splits on '&' and '=' before decoding, so an escaped "%26" or "%3D" stays part of its key or
// value. "a=1&&b" gives (a, 1) and (b, empty): empty parts are skipped and a missing '=' means an
// empty value. Duplicate keys are all kept, in order.
std::optional<std::vector<std::pair<std::string, std::string>>> ParseForm(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    while (!text.empty()) {
        size_t amp = text.find('&');
        std::string_view part = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
        if (part.empty()) continue;
        size_t eq = part.find('=');
        auto key = PercentDecode(part.substr(0, eq), true);
        auto value = PercentDecode(eq == std::string_view::npos ? std::string_view{} : part.substr(eq + 1), true);
        if (!key || !value) return std::nullopt;
        out.emplace_back(std::move(*key), std::move(*value));
    }
    return out;
}

// Keeps only the unreserved URL characters and escapes every other byte, '/' and space included
// ("a b" becomes "a%20b"), so the result fits one path segment or query value but must not be
// applied to a whole URL.
std::string PercentEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

void AppendJsonString(std::string& out, std::string_view text) {
    static const char* hex = "0123456789abcdef";
    out.push_back('"');
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(ch);
        } else if (c < 0x20) {
            out += "\\u00";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else {
            out.push_back(ch);
        }
    }
    out.push_back('"');
}

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

// The lead byte gives the number of continuation bytes and the top bits of the code point; each
// continuation adds six bits. C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9. Empty text is valid.
bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) extra = 1, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0) extra = 2, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0) extra = 3, cp = c & 0x07;
        else return false;
        // The last continuation byte must exist before the loop reads it; a sequence cut off by
        // the end of the text is refused.
        if (i + extra >= text.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace services::server

namespace services::server {

std::optional<nlohmann::json> ParseJsonObject(std::string_view body, std::string* error) {
    // Deep nesting is refused before parsing, so no input can make the parser or the value's
    // destruction dig deep.
    int depth = 0;
    // Brackets inside strings are not nesting, so {"a":"[[["} has depth 1. An escaped quote must
    // not end the string, hence the second flag.
    bool inString = false, escaped = false;
    for (char c : body) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '{' || c == '[') {
            // The 32nd open bracket is accepted and the 33rd refused.
            if (++depth > 32) {
                if (error) *error = "body nests too deep";
                return std::nullopt;
            }
        } else if (c == '}' || c == ']') --depth;
    }
    // The false argument makes the parser return a discarded value instead of throwing. A stray
    // closing bracket may have taken the depth count below zero, but the parser stops with an
    // error at that bracket and never descends into what follows.
    nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
    if (value.is_discarded()) {
        if (error) *error = "body is not valid JSON";
        return std::nullopt;
    }
    if (!value.is_object()) {
        if (error) *error = "body must be a JSON object";
        return std::nullopt;
    }
    return value;
}

}  // namespace services::server
