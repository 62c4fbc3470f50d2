#include "services_client/endpoint.h"

#include <cctype>

namespace services {

std::optional<Endpoint> Endpoint::Parse(std::string_view url, std::string* error) {
    auto fail = [&](const std::string& m) -> std::optional<Endpoint> {
        if (error) *error = "services address '" + std::string(url) + "': " + m;
        return std::nullopt;
    };
    Endpoint e;
    size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) return fail("expected http://host[:port][/path]");
    e.scheme = std::string(url.substr(0, schemeEnd));
    if (e.scheme != "http" && e.scheme != "https") return fail("the scheme must be http or https");
    std::string_view rest = url.substr(schemeEnd + 3);
    size_t slash = rest.find('/');
    // Without a slash, substr() gets npos as its length and takes the whole rest.
    std::string_view authority = rest.substr(0, slash);
    std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    size_t colon = authority.rfind(':');
    std::string_view host = authority.substr(0, colon);
    if (host.empty()) return fail("no host");
    // This also turns away user names before an '@' and bracketed IPv6 addresses.
    for (char ch : host)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '.' && ch != '-')
            return fail("the host may hold only letters, digits, '.' and '-'");
    e.host = std::string(host);
    e.port = e.scheme == "https" ? 443 : 80;
    if (colon != std::string_view::npos) {
        std::string_view digits = authority.substr(colon + 1);
        // Five digits give at most 99999, so the sum below cannot overflow before the range check.
        if (digits.empty() || digits.size() > 5) return fail("bad port");
        unsigned long port = 0;
        for (char ch : digits) {
            if (!std::isdigit(static_cast<unsigned char>(ch))) return fail("bad port");
            port = port * 10 + static_cast<unsigned long>(ch - '0');
        }
        if (port == 0 || port > 65535) return fail("port out of range");
        e.port = static_cast<uint16_t>(port);
    }
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    // A '?' or '#' would turn anything appended to the base path into a query or fragment.
    for (char ch : path)
        if (std::iscntrl(static_cast<unsigned char>(ch)) || ch == ' ' || ch == '?' || ch == '#')
            return fail("the path may not hold spaces, '?', '#' or control characters");
    e.basePath = std::string(path);
    return e;
}

std::string Endpoint::ToString() const {
    return scheme + "://" + host + ":" + std::to_string(port) + basePath;
}

}  // namespace services
