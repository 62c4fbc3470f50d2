/*
 * Makes and checks signed session tokens, and finds or makes the key behind them. Load turns the
 * options into a key path, gets the 32 key bytes through ReadOrMake and ParseKey, and keeps one
 * signer for each path while the process runs. Sign and Verify both pass the token's text through
 * Mac, so a token verifies only under the key that signed it. Verify needs nothing beyond the
 * token and the current time.
 */
#include "services_server/accounts/session_tokens.h"

#include "services_server/common/util.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace services::server {

namespace {

// sodium_bin2hex also writes a terminating zero, so the buffer has one character more than the
// digits: 32 bytes need 65 and give 64.
std::string ToHex(const unsigned char* bytes, size_t size) {
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

bool ReadAll(int fd, std::string* out) {
    char buffer[256];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out->append(buffer, static_cast<size_t>(n));
        if (out->size() > 4096) return false;
    }
}

// The key file holds 64 hex digits (a trailing newline is allowed).
std::optional<std::string> ParseKey(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    unsigned char key[crypto_auth_KEYBYTES];
    size_t length = 0;
    if (text.size() != 2 * sizeof key ||
        sodium_hex2bin(key, sizeof key, text.data(), text.size(), nullptr, &length, nullptr) != 0 ||
        length != sizeof key)
        return std::nullopt;
    return std::string(reinterpret_cast<char*>(key), sizeof key);
}

std::optional<std::string> ReadOrMake(const std::string& path, bool mayMake, std::string* error) {
    // Two passes are enough: if another process makes the file between the open and the create,
    // the second pass opens that file.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            std::string text;
            bool read = ReadAll(fd, &text);
            ::close(fd);
            std::optional<std::string> key = read ? ParseKey(text) : std::nullopt;
            if (!key) *error = "the signing key " + path + " is not 64 hex digits";
            return key;
        }
        // Only a missing file leads to a new key. After another error, such as denied permission,
        // a key may well exist, and a new one would not verify its tokens.
        if (errno != ENOENT || !mayMake) {
            *error = "cannot read the signing key " + path + ": " + std::strerror(errno);
            return std::nullopt;
        }
        // O_EXCL: of two servers starting at once on one folder, one writes and both read it.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            *error = "cannot make the signing key " + path + ": " + std::strerror(errno);
            return std::nullopt;
        }
        unsigned char key[crypto_auth_KEYBYTES];
        crypto_auth_keygen(key);
        std::string text = ToHex(key, sizeof key) + "\n";
        sodium_memzero(key, sizeof key);
        bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
        ::close(fd);
        // A partly written file would fail ParseKey at each later start, so it is removed and the
        // next start can make a new one.
        if (!written) {
            ::unlink(path.c_str());
            *error = "cannot write the signing key " + path;
            return std::nullopt;
        }
        return ParseKey(text);
    }
    *error = "cannot make the signing key " + path;
    return std::nullopt;
}

}  // namespace

std::string SigningKeyPath(const Options& options) {
    return options.signingKeyFile.empty() ? options.dataDir + "/signing-key" : options.signingKeyFile;
}

std::shared_ptr<const SessionSigner> SessionSigner::Load(const Options& options, std::string* error) {
    if (sodium_init() < 0) {
        *error = "libsodium cannot start";
        return nullptr;
    }
    // One signer per key file in a process: the authenticator and the routes share it.
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const SessionSigner>> loaded;
    std::string path = SigningKeyPath(options);
    // Held while the file is read too, so two threads cannot load one path at once. A failed load
    // is not remembered and is tried again; a loaded key stays even if its file changes.
    std::lock_guard lock(mutex);
    if (auto found = loaded.find(path); found != loaded.end()) return found->second;
    // A key named on the command line is the operator's: it is never made here.
    auto key = ReadOrMake(path, options.signingKeyFile.empty(), error);
    if (!key) return nullptr;
    auto signer = std::make_shared<const SessionSigner>(*key);
    loaded[path] = signer;
    return signer;
}

std::string SessionSigner::Mac(std::string_view text) const {
    unsigned char mac[crypto_auth_BYTES];
    crypto_auth(mac, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                reinterpret_cast<const unsigned char*>(_key.data()));
    return ToHex(mac, sizeof mac);
}

// The session id must hold no '.', because Verify ends the id at the first one after the prefix.
// For id abc and expiry 1700 the MAC covers st1.abc.1700.
std::string SessionSigner::Sign(const std::string& sessionId, int64_t expiresMs) const {
    std::string body = "st1." + sessionId + "." + std::to_string(expiresMs);
    return body + "." + Mac(body);
}

std::optional<std::string> SessionSigner::Verify(std::string_view token, int64_t nowMs) const {
    if (token.size() > 256 || !token.starts_with("st1.")) return std::nullopt;
    size_t macDot = token.rfind('.');
    std::string_view body = token.substr(0, macDot);
    // The MAC is compared before the body is parsed, so only text in the form Sign builds gets
    // further and substr(4) has a prefix to skip.
    if (!ConstantTimeEquals(token.substr(macDot + 1), Mac(body))) return std::nullopt;
    std::string_view rest = body.substr(4);
    size_t dot = rest.find('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    std::string_view expiry = rest.substr(dot + 1);
    // Eighteen digits stay below the int64_t limit of about 9.2e18, so the sum below cannot
    // overflow.
    if (expiry.empty() || expiry.size() > 18) return std::nullopt;
    int64_t expiresMs = 0;
    for (char c : expiry) {
        if (c < '0' || c > '9') return std::nullopt;
        expiresMs = expiresMs * 10 + (c - '0');
    }
    // The expiry moment itself is too late: a token expiring at 1700 passes at 1699 and not at
    // 1700.
    if (expiresMs <= nowMs) return std::nullopt;
    return std::string(rest.substr(0, dot));
}

}  // namespace services::server
