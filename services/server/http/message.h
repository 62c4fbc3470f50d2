// The server's own HTTP request and response: what every handler sees, so no handler knows
// which HTTP library carries them.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace services::server {

struct Header {
    std::string name;   // lower case on requests; as written on responses
    std::string value;
};

struct Request {
    std::string method;  // "GET", "POST", ...; HEAD is routed as GET
    std::string path;    // percent-decoded, without the query; checked by the router
    std::vector<std::pair<std::string, std::string>> query;  // decoded ('+' is a space)
    std::vector<Header> headers;
    std::string body;           // at most the server's body limit
    std::string remoteAddress;  // the peer's numeric address, e.g. "127.0.0.1"

    // First header of that name (case-insensitive), or null.
    const std::string* FindHeader(std::string_view name) const;
    std::optional<std::string_view> QueryValue(std::string_view name) const;
    // The token of "Authorization: Bearer <token>", or nothing.
    std::optional<std::string_view> BearerToken() const;
    // The value of one cookie of the Cookie header, or nothing.
    std::optional<std::string> Cookie(std::string_view name) const;
};

struct Response {
    int status = 200;
    std::string contentType;  // empty: no body type (204, 304)
    std::string body;
    std::vector<Header> headers;

    Response& With(std::string name, std::string value) {
        headers.push_back({std::move(name), std::move(value)});
        return *this;
    }
    const std::string* FindHeader(std::string_view name) const;

    // JSON body, never cached.
    static Response Json(int status, const nlohmann::json& body);
    // A JSON body already written (see AppendJsonString), for answers on the hot paths.
    static Response JsonText(int status, std::string body);
    // {"error": message}: the one error shape of every endpoint.
    static Response Error(int status, std::string_view message);
    // An HTML page with headers that keep it from being framed or running foreign script.
    static Response Html(int status, std::string body);
    static Response Redirect(std::string location, int status = 303);
};

// Percent-decodes text from a URL; '+' becomes a space when plusIsSpace. Nothing when an
// escape is malformed or decodes to a NUL byte.
std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace);
// "a=1&b=x+y" (a query string or an application/x-www-form-urlencoded body) as decoded pairs;
// nothing when any part is malformed.
std::optional<std::vector<std::pair<std::string, std::string>>> ParseForm(std::string_view text);
std::string PercentEncode(std::string_view text);
// Text safe inside HTML element content and quoted attribute values.
std::string HtmlEscape(std::string_view text);
// Appends text as a JSON string literal, quotes included; text must be valid UTF-8.
void AppendJsonString(std::string& out, std::string_view text);
bool IsValidUtf8(std::string_view text);

}  // namespace services::server

namespace services::server {

// Parses a request body that must be one JSON object, at most 32 levels deep; nothing, with
// a message for the 400 answer, otherwise (malformed JSON, invalid UTF-8 in a string, NaN).
std::optional<nlohmann::json> ParseJsonObject(std::string_view body, std::string* error);

}  // namespace services::server
