/*
 * Makes the random verifier and state of an S256 sign-in and the challenge derived from the
 * verifier, with libsodium doing the randomness, hashing and encoding. Drawing random bytes and
 * hashing both go through Init() first, so they work even if start-up did not call it.
 */
#include "services_client/pkce.h"

#include <sodium.h>

#include <stdexcept>

namespace services::Pkce {

void Init() {
    static const bool ok = sodium_init() >= 0;
    if (!ok) throw std::runtime_error("libsodium could not start");
}

namespace {

std::string Base64Url(const unsigned char* data, size_t size) {
    // ENCODED_LEN counts the closing NUL: 32 bytes need 44 characters, and the resize below trims
    // that to 43.
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(out.find('\0'));
    return out;
}

std::string RandomText(size_t bytes) {
    Init();
    unsigned char buffer[64];
    randombytes_buf(buffer, bytes);
    std::string out = Base64Url(buffer, bytes);
    sodium_memzero(buffer, sizeof buffer);
    return out;
}

}  // namespace

std::string MakeVerifier() { return RandomText(32); }

std::string MakeState() { return RandomText(16); }

std::string Challenge(std::string_view verifier) {
    Init();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
    return Base64Url(digest, sizeof digest);
}

bool SameSecret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    return a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace services::Pkce
