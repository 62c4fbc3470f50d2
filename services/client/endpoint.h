// Where the online services live: the address given with --services, checked once.
//
// Only plain http on loopback or a named host, with an optional port and base path, is
// accepted: the address comes from the command line and ends up in every request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace services {

struct Endpoint {
    std::string scheme;  // "http" or "https"
    std::string host;
    uint16_t port = 0;
    std::string basePath;  // "" or "/prefix", without a trailing slash

    // Parses "http://host[:port][/base]"; nullopt with a message on anything else.
    static std::optional<Endpoint> Parse(std::string_view url, std::string* error);
    std::string ToString() const;
};

}  // namespace services
