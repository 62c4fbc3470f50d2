// Session tokens: "st1.<session id>.<expiry ms>.<MAC>", signed with the server's key
// (HMAC-SHA-512-256). The signature and expiry are checked without the database; the session
// row then says whether it was revoked. The key is generated on first start into the data
// folder (mode 0600) or read from a file given on the command line; servers sharing one
// database must share that file.
#pragma once

#include "services_server/config/options.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace services::server {

class SessionSigner {
public:
    // The key of options (--signing-key-file, else DATA/signing-key, made when missing).
    // Nothing, with a message, when it cannot be read or made, or is malformed.
    static std::shared_ptr<const SessionSigner> Load(const Options& options, std::string* error);
    explicit SessionSigner(std::string key) : _key(std::move(key)) {}

    std::string Sign(const std::string& sessionId, int64_t expiresMs) const;
    // The session id of a well-signed token not yet expired at nowMs.
    std::optional<std::string> Verify(std::string_view token, int64_t nowMs) const;

private:
    std::string Mac(std::string_view text) const;
    std::string _key;  // 32 bytes
};

// Where the key lives for options: the given file, else DATA/signing-key.
std::string SigningKeyPath(const Options& options);

}  // namespace services::server
