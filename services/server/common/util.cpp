/*
 * Provides the clock, random ids, secret comparison and hashing, with the libsodium helpers
 * preparing the library before they use it.
 */
#include "services_server/common/util.h"

#include <sodium.h>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace services::server {

namespace {

// The static is initialised once even when threads arrive together. sodium_init returns 1 when it
// was already done, so only a negative result is a failure.
void EnsureSodium() {
    static const bool ready = [] {
        if (sodium_init() < 0) std::abort();  // no random source: nothing safe can be made
        return true;
    }();
    (void)ready;
}

}  // namespace

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string RandomId(size_t count) {
    EnsureSodium();
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out(count, '0');
    // The bound of 62 leaves out the string's closing NUL, and randombytes_uniform avoids the bias
    // of a plain remainder.
    for (char& c : out) c = alphabet[randombytes_uniform(62)];
    return out;
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
    EnsureSodium();
    // Equal-length digests are compared, so the lengths themselves leak nothing either.
    unsigned char da[32], db[32];
    crypto_generichash(da, sizeof da, reinterpret_cast<const unsigned char*>(a.data()), a.size(), nullptr, 0);
    crypto_generichash(db, sizeof db, reinterpret_cast<const unsigned char*>(b.data()), b.size(), nullptr, 0);
    return sodium_memcmp(da, db, sizeof da) == 0 && a.size() == b.size();
}

std::string HexDigest(std::string_view text, size_t bytes) {
    EnsureSodium();
    // Sizes outside libsodium's range of 16 to 64 bytes are clamped, so asking for 8 gives 16
    // bytes, or 32 hex digits.
    if (bytes < crypto_generichash_BYTES_MIN) bytes = crypto_generichash_BYTES_MIN;
    if (bytes > crypto_generichash_BYTES_MAX) bytes = crypto_generichash_BYTES_MAX;
    std::vector<unsigned char> digest(bytes);
    crypto_generichash(digest.data(), bytes, reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr,
                       0);
    // sodium_bin2hex also writes a closing NUL, which needs the extra place and is then popped.
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), bytes);
    hex.pop_back();
    return hex;
}

}  // namespace services::server
