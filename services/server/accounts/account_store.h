// Accounts of the sign-in half: players with a name, a display name and an Argon2id password
// hash; the limit on password guessing; friendships; and the short-lived secrets of sign-in
// (authorization codes, access tokens, sessions with their refresh tokens).
//
// Every secret is stored only as a digest, so a copy of the database signs nobody in. All
// state lives in the database: several server processes may share it.
#pragma once

#include "services_server/db/database.h"
#include "services_server/db/migrations.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace services::server {

struct Account {
    std::string userId;    // the hosted-auth id: the "id" of the player's score document
    std::string socialId;  // the social id: "facebook_id", and the ids of /me/friends
    std::string name;      // the sign-in name, lower case
    std::string displayName;
};

// Sign-in names: 3 to 32 of [a-z0-9_.-] (upper case is folded). Display names: 1 to 64 bytes
// of UTF-8 without control characters. Passwords: 8 to 1024 bytes.
std::optional<std::string> NormalizeName(std::string_view name);
bool IsValidDisplayName(std::string_view displayName);
bool IsValidPassword(std::string_view password);

// Argon2id (libsodium's crypto_pwhash_str, interactive limits).
std::string HashPassword(std::string_view password);
bool VerifyPassword(const std::string& hash, std::string_view password);

// The digest a secret is stored and looked up by.
std::string SecretDigest(std::string_view secret);

struct Limits {
    int accountFailures = 5;    // wrong passwords for one name...
    int addressFailures = 30;   // ...or from one address...
    int64_t windowMs = 15 * 60 * 1000;  // ...within this window before guessing is refused
};

class AccountStore {
public:
    explicit AccountStore(db::Database& database, Limits limits = {}) : _database(database), _limits(limits) {}
    static db::MigrationSet Migrations();
    const Limits& limits() const { return _limits; }

    enum class SignUpResult { Created, NameTaken };
    SignUpResult SignUp(const std::string& name, const std::string& displayName, std::string_view password,
                        Account* created);

    enum class SignInResult { Ok, Wrong, Limited };
    // Checks a password, counting wrong ones per name and per address; once either count is
    // over its limit the password is not even checked until the window passes.
    SignInResult SignIn(const std::string& name, std::string_view password, const std::string& address, Account* account);

    std::optional<Account> FindByUserId(const std::string& userId);
    std::optional<Account> FindByName(const std::string& name);

    // --- authorization codes (single use) and access tokens
    struct CodeGrant {
        std::string userId, clientId, redirectUri, challenge;
    };
    // Returns the code; it lives for ttlMs.
    std::string IssueCode(const CodeGrant& grant, int64_t ttlMs);
    enum class Redeem { Ok, Unknown, Replayed, Expired };
    // Marks the code used (once: a second redemption is Replayed and revokes the access
    // tokens the first one got).
    Redeem RedeemCode(std::string_view code, CodeGrant* grant);
    std::string IssueAccessToken(const std::string& userId, std::string_view code, int64_t ttlMs);
    std::optional<Account> AccountOfAccessToken(std::string_view token);

    // --- sessions: id, refresh secret, revocation
    struct Session {
        std::string sessionId;
        std::string refreshToken;  // the whole refresh token, shown once
    };
    Session OpenSession(const std::string& userId, const std::string& kind, int64_t refreshTtlMs);
    // The account of a live (not revoked, refresh not expired) session of that kind.
    std::optional<Account> AccountOfSession(const std::string& sessionId, const std::string& kind);
    // Trades a refresh token for a new one of the same session; nothing when unknown,
    // revoked, expired or already traded.
    std::optional<Session> Refresh(std::string_view refreshToken, int64_t refreshTtlMs, Account* account);
    void RevokeSession(const std::string& sessionId);

    // --- friends
    enum class FriendResult { Requested, Friends, AlreadyRequested, Self, Unknown };
    // A request to the named player, or the acceptance of theirs when they asked first.
    FriendResult AddFriend(const std::string& userId, const std::string& otherName);
    struct Friend {
        std::string socialId, name, displayName;
    };
    // Accepted friends ordered by social id, after `afterSocialId`, at most limit.
    std::vector<Friend> Friends(const std::string& userId, const std::string& afterSocialId, int limit);
    // Requests waiting for this player's answer.
    std::vector<Friend> IncomingRequests(const std::string& userId);

private:
    db::Database& _database;
    Limits _limits;
};

}  // namespace services::server
