// Small helpers shared by every concern: time, random identifiers, comparing secrets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace services::server {

// Milliseconds since the Unix epoch, from the system clock.
int64_t NowMs();

// count characters of [A-Za-z0-9] from the operating system's random source, for
// identifiers that must not be guessed (document ids, tokens).
std::string RandomId(size_t count);

// Compares two secrets in time that depends only on their lengths' maximum, not on where
// they differ.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

// A short hex digest of text (BLAKE2b), for ETags and the like; not for passwords.
std::string HexDigest(std::string_view text, size_t bytes = 16);

}  // namespace services::server
