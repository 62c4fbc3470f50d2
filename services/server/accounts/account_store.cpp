/*
 * Keeps accounts, sign-in failures, codes, tokens, sessions and friendships in SQL tables. A code
 * from IssueCode is spent by RedeemCode, IssueAccessToken ties a token to that code, and
 * OpenSession starts a session that Refresh renews until RevokeSession or expiry ends it. Rules
 * that must hold when calls race, such as a code working once, rest on single SQL statements and
 * unique keys, not on locks in the process. Names are matched exactly, so callers pass them
 * through NormalizeName first.
 */
#include "services_server/accounts/account_store.h"

#include "services_server/common/util.h"
#include "services_server/http/message.h"

#include <sodium.h>

#include <stdexcept>

namespace services::server {

namespace {

// SignUp's ON CONFLICT (name) needs the UNIQUE on name, and paging in Friends needs the one on
// social_id. The expiry indexes serve the purges, access_tokens_code the withdrawal after a
// replay. The key of friend_links begins with low_id, so lookups from the other side need
// friend_links_high. No foreign keys are declared: the joins leave out rows whose account is gone.
constexpr const char* kSchema = R"(
CREATE TABLE accounts (
  user_id TEXT PRIMARY KEY,
  social_id TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL UNIQUE,
  display_name TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  created_ms BIGINT NOT NULL);
CREATE TABLE auth_failures (
  subject TEXT PRIMARY KEY,
  failures BIGINT NOT NULL,
  window_start_ms BIGINT NOT NULL);
CREATE TABLE oauth_codes (
  code_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  client_id TEXT NOT NULL,
  redirect_uri TEXT NOT NULL,
  challenge TEXT NOT NULL,
  expires_ms BIGINT NOT NULL,
  used INTEGER NOT NULL DEFAULT 0);
CREATE INDEX oauth_codes_expiry ON oauth_codes (expires_ms);
CREATE TABLE access_tokens (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  expires_ms BIGINT NOT NULL);
CREATE INDEX access_tokens_code ON access_tokens (code_hash);
CREATE INDEX access_tokens_expiry ON access_tokens (expires_ms);
CREATE TABLE sessions (
  session_id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  refresh_hash TEXT NOT NULL,
  refresh_expires_ms BIGINT NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0,
  created_ms BIGINT NOT NULL);
CREATE TABLE friend_links (
  low_id TEXT NOT NULL,
  high_id TEXT NOT NULL,
  requester TEXT NOT NULL,
  accepted INTEGER NOT NULL DEFAULT 0,
  created_ms BIGINT NOT NULL,
  PRIMARY KEY (low_id, high_id));
CREATE INDEX friend_links_high ON friend_links (high_id);
)";

// Reads four columns in the order of kAccountColumns. Changing that list means changing this and
// SignIn, which finds the password hash right after it at index 4.
Account AccountOf(const db::Row& row, size_t first = 0) {
    return {row.Text(first), row.Text(first + 1), row.Text(first + 2), row.Text(first + 3)};
}

constexpr const char* kAccountColumns = "a.user_id, a.social_id, a.name, a.display_name";

// A refresh token is "rt1.<session id>.<secret>".
bool SplitRefresh(std::string_view token, std::string* sessionId, std::string* secret) {
    // "rt1.abc.x.y" loses its prefix, splits at the first dot (index 3) and gives "abc" and "x.y",
    // so a session id must not hold a dot. The lengths are checked after the outputs are written:
    // ignore them when this returns false.
    if (!token.starts_with("rt1.")) return false;
    token.remove_prefix(4);
    size_t dot = token.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == token.size()) return false;
    *sessionId = std::string(token.substr(0, dot));
    *secret = std::string(token.substr(dot + 1));
    return sessionId->size() <= 64 && secret->size() <= 128;
}

// A password hash that nobody's password matches, checked when a name is unknown so that the
// answer takes as long as for a known one.
const std::string& DecoyHash() {
    // Made once and kept: hashing anew for each unknown name would add a second slow step and give
    // the name away by its timing.
    static const std::string hash = HashPassword(RandomId(32));
    return hash;
}

}  // namespace

// Folds ASCII capitals only: "Bob_1" becomes "bob_1", and one byte outside the set refuses the
// whole name.
std::optional<std::string> NormalizeName(std::string_view name) {
    if (name.size() < 3 || name.size() > 32) return std::nullopt;
    std::string out;
    for (char c : name) {
        char l = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        bool ok = (l >= 'a' && l <= 'z') || (l >= '0' && l <= '9') || l == '_' || l == '.' || l == '-';
        if (!ok) return std::nullopt;
        out.push_back(l);
    }
    return out;
}

// The limit counts bytes, not characters: 21 characters of three bytes fit (63), 22 do not (66). A
// name of spaces alone is refused too.
bool IsValidDisplayName(std::string_view displayName) {
    if (displayName.empty() || displayName.size() > 64 || !IsValidUtf8(displayName)) return false;
    // unsigned char matters: as signed values the bytes of non-ASCII UTF-8 would be negative and
    // count as below 0x20.
    for (unsigned char c : displayName)
        if (c < 0x20 || c == 0x7f) return false;
    return displayName.find_first_not_of(' ') != std::string_view::npos;
}

bool IsValidPassword(std::string_view password) { return password.size() >= 8 && password.size() <= 1024; }

// libsodium puts a random salt and the cost settings into the returned string, so the table needs
// no column for them. Hashing one password twice gives different strings; compare with
// VerifyPassword, not with ==.
std::string HashPassword(std::string_view password) {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return out;
}

bool VerifyPassword(const std::string& hash, std::string_view password) {
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// Must give the same result for the same secret each time, as codes and tokens are found by
// matching it in SQL. Changing it would orphan the stored ones.
std::string SecretDigest(std::string_view secret) { return HexDigest(secret, 32); }

db::MigrationSet AccountStore::Migrations() {
    return {"accounts", {{1, "accounts, sign-in secrets, sessions, friends", kSchema, kSchema}}};
}

AccountStore::SignUpResult AccountStore::SignUp(const std::string& name, const std::string& displayName,
                                                std::string_view password, Account* created) {
    Account account{"u" + RandomId(20), "s" + RandomId(20), name, displayName};
    std::string hash = HashPassword(password);  // before the lease: it takes a while
    auto lease = _database.Acquire();
    // The unique key decides between two sign-ups racing for one name; the loser sees no affected
    // row. A separate check beforehand could pass for both.
    auto result = lease->Exec(
        "INSERT INTO accounts (user_id, social_id, name, display_name, password_hash, created_ms) "
        "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (name) DO NOTHING",
        {account.userId, account.socialId, account.name, account.displayName, hash, NowMs()});
    if (result.affected == 0) return SignUpResult::NameTaken;
    if (created) *created = account;
    return SignUpResult::Created;
}

AccountStore::SignInResult AccountStore::SignIn(const std::string& name, std::string_view password,
                                                const std::string& address, Account* account) {
    // The prefixes keep a name and an address that read alike from sharing one row of
    // auth_failures.
    const std::string nameKey = "name:" + name, addressKey = "addr:" + address;
    int64_t now = NowMs();
    std::optional<Account> found;
    std::string hash;
    {
        auto lease = _database.Acquire();
        auto counts = lease->Exec(
            "SELECT subject, failures FROM auth_failures WHERE subject IN ($1, $2) AND window_start_ms > $3",
            {nameKey, addressKey, now - _limits.windowMs});
        for (const db::Row& row : counts.rows) {
            int64_t limit = row.Text(0) == nameKey ? _limits.accountFailures : _limits.addressFailures;
            // At a limit of 5, the sixth try within the window is refused. It returns before
            // anything is written, so it neither raises the count nor prolongs the window.
            if (row.Int(1) >= limit) return SignInResult::Limited;
        }
        auto rows = lease->Exec(std::string("SELECT ") + kAccountColumns +
                                    ", a.password_hash FROM accounts a WHERE a.name = $1",
                                {name});
        if (!rows.rows.empty()) {
            found = AccountOf(rows.rows[0]);
            hash = rows.rows[0].Text(4);
        }
    }
    // VerifyPassword stands first so that it runs for an unknown name too; with found in front, &&
    // would skip it and the quick answer would show that the name is free.
    bool ok = VerifyPassword(found ? hash : DecoyHash(), password) && found;
    auto lease = _database.Acquire();
    if (ok) {
        // Only the name's count is cleared: one good sign-in must not wipe out the failures made
        // on other names from the same address.
        lease->Exec("DELETE FROM auth_failures WHERE subject = $1", {nameKey});
        if (account) *account = *found;
        return SignInResult::Ok;
    }
    for (const std::string& key : {nameKey, addressKey}) {
        // With windowMs 900000 and a window begun at 1000000, a failure at 1899999 has the cutoff
        // 999999 and adds one; at 1900000 the cutoff reaches the start, so the count returns to 1
        // and a new window begins. A single upsert keeps failures arriving together from losing a
        // count.
        lease->Exec(
            "INSERT INTO auth_failures (subject, failures, window_start_ms) VALUES ($1, 1, $2) "
            "ON CONFLICT (subject) DO UPDATE SET "
            "failures = CASE WHEN auth_failures.window_start_ms <= $3 THEN 1 ELSE auth_failures.failures + 1 END, "
            "window_start_ms = CASE WHEN auth_failures.window_start_ms <= $3 THEN $2 "
            "ELSE auth_failures.window_start_ms END",
            {key, now, now - _limits.windowMs});
    }
    return SignInResult::Wrong;
}

std::optional<Account> AccountStore::FindByUserId(const std::string& userId) {
    auto rows = _database.Acquire()->Exec(std::string("SELECT ") + kAccountColumns + " FROM accounts a WHERE a.user_id = $1",
                                          {userId});
    if (rows.rows.empty()) return std::nullopt;
    return AccountOf(rows.rows[0]);
}

std::optional<Account> AccountStore::FindByName(const std::string& name) {
    auto rows =
        _database.Acquire()->Exec(std::string("SELECT ") + kAccountColumns + " FROM accounts a WHERE a.name = $1", {name});
    if (rows.rows.empty()) return std::nullopt;
    return AccountOf(rows.rows[0]);
}

std::string AccountStore::IssueCode(const CodeGrant& grant, int64_t ttlMs) {
    std::string code = RandomId(43);
    int64_t now = NowMs();
    auto lease = _database.Acquire();
    // Used and expired codes are kept a while so a replay is told from a typo; then dropped.
    lease->Exec("DELETE FROM oauth_codes WHERE expires_ms < $1", {now - 3600 * 1000});
    // Only the digest is stored, so the returned string is the one copy of the code. The grant is
    // kept beside it for RedeemCode to hand back and its caller to compare.
    lease->Exec(
        "INSERT INTO oauth_codes (code_hash, user_id, client_id, redirect_uri, challenge, expires_ms) "
        "VALUES ($1, $2, $3, $4, $5, $6)",
        {SecretDigest(code), grant.userId, grant.clientId, grant.redirectUri, grant.challenge, now + ttlMs});
    return code;
}

AccountStore::Redeem AccountStore::RedeemCode(std::string_view code, CodeGrant* grant) {
    std::string digest = SecretDigest(code);
    auto lease = _database.Acquire();
    // One statement marks the code used, so two redemptions racing each other cannot both win.
    auto won = lease->Exec(
        "UPDATE oauth_codes SET used = 1 WHERE code_hash = $1 AND used = 0 "
        "RETURNING user_id, client_id, redirect_uri, challenge, expires_ms",
        {digest});
    // Nothing updated means the digest is absent or was used already; whether a row exists tells
    // the two apart.
    if (won.rows.empty()) {
        auto seen = lease->Exec("SELECT used FROM oauth_codes WHERE code_hash = $1", {digest});
        if (seen.rows.empty()) return Redeem::Unknown;
        // A replayed code may be a stolen one: whatever it got the first time is withdrawn.
        lease->Exec("DELETE FROM access_tokens WHERE code_hash = $1", {digest});
        return Redeem::Replayed;
    }
    const db::Row& row = won.rows[0];
    // Expiry is tested after the update, so an expired code is spent as well: its first redemption
    // gives Expired, a second one Replayed. grant is filled in only for Ok.
    if (row.Int(4) <= NowMs()) return Redeem::Expired;
    *grant = {row.Text(0), row.Text(1), row.Text(2), row.Text(3)};
    return Redeem::Ok;
}

std::string AccountStore::IssueAccessToken(const std::string& userId, std::string_view code, int64_t ttlMs) {
    std::string token = "at1." + RandomId(43);
    int64_t now = NowMs();
    auto lease = _database.Acquire();
    // This purge just keeps the table small; AccountOfAccessToken checks the expiry itself.
    lease->Exec("DELETE FROM access_tokens WHERE expires_ms < $1", {now});
    // The code's digest ties the token to its redemption, and RedeemCode deletes by it when the
    // code is shown again.
    lease->Exec("INSERT INTO access_tokens (token_hash, user_id, code_hash, expires_ms) VALUES ($1, $2, $3, $4)",
                {SecretDigest(token), userId, SecretDigest(code), now + ttlMs});
    return token;
}

std::optional<Account> AccountStore::AccountOfAccessToken(std::string_view token) {
    if (!token.starts_with("at1.") || token.size() > 128) return std::nullopt;
    auto rows = _database.Acquire()->Exec(
        std::string("SELECT ") + kAccountColumns +
            " FROM access_tokens t JOIN accounts a ON a.user_id = t.user_id WHERE t.token_hash = $1 AND t.expires_ms > $2",
        {SecretDigest(token), NowMs()});
    if (rows.rows.empty()) return std::nullopt;
    return AccountOf(rows.rows[0]);
}

// The session id travels inside the refresh token so that Refresh can find the row; only the
// secret half is digested. The refresh expiry is also the session's own end, as AccountOfSession
// tests it.
AccountStore::Session AccountStore::OpenSession(const std::string& userId, const std::string& kind, int64_t refreshTtlMs) {
    Session session{RandomId(24), {}};
    std::string secret = RandomId(43);
    session.refreshToken = "rt1." + session.sessionId + "." + secret;
    int64_t now = NowMs();
    _database.Acquire()->Exec(
        "INSERT INTO sessions (session_id, user_id, kind, refresh_hash, refresh_expires_ms, created_ms) "
        "VALUES ($1, $2, $3, $4, $5, $6)",
        {session.sessionId, userId, kind, SecretDigest(secret), now + refreshTtlMs, now});
    return session;
}

std::optional<Account> AccountStore::AccountOfSession(const std::string& sessionId, const std::string& kind) {
    // Parameters are numbered by their place in the list, not in the query: $2 is the time and $3
    // the kind. A session of another kind is not found.
    auto rows = _database.Acquire()->Exec(
        std::string("SELECT ") + kAccountColumns +
            " FROM sessions s JOIN accounts a ON a.user_id = s.user_id "
            "WHERE s.session_id = $1 AND s.kind = $3 AND s.revoked = 0 AND s.refresh_expires_ms > $2",
        {sessionId, NowMs(), kind});
    if (rows.rows.empty()) return std::nullopt;
    return AccountOf(rows.rows[0]);
}

std::optional<AccountStore::Session> AccountStore::Refresh(std::string_view refreshToken, int64_t refreshTtlMs,
                                                           Account* account) {
    std::string sessionId, secret;
    if (!SplitRefresh(refreshToken, &sessionId, &secret)) return std::nullopt;
    std::string next = RandomId(43);
    int64_t now = NowMs();
    auto lease = _database.Acquire();
    // Trading checks and replaces the secret in one statement: a token is good for one trade.
    auto traded = lease->Exec(
        "UPDATE sessions SET refresh_hash = $1, refresh_expires_ms = $2 "
        "WHERE session_id = $3 AND refresh_hash = $4 AND revoked = 0 AND refresh_expires_ms > $5 RETURNING user_id",
        {SecretDigest(next), now + refreshTtlMs, sessionId, SecretDigest(secret), now});
    // When two trades race with one token, the first replaces refresh_hash and the second no
    // longer matches it, so it ends here. The session stays open for the holder of the new token.
    if (traded.rows.empty()) return std::nullopt;
    auto rows = lease->Exec(std::string("SELECT ") + kAccountColumns + " FROM accounts a WHERE a.user_id = $1",
                            {traded.rows[0].Text(0)});
    if (rows.rows.empty()) return std::nullopt;
    if (account) *account = AccountOf(rows.rows[0]);
    return Session{sessionId, "rt1." + sessionId + "." + next};
}

// Marks the row instead of deleting it; AccountOfSession and Refresh both demand revoked = 0. An
// unknown or already revoked id is not reported.
void AccountStore::RevokeSession(const std::string& sessionId) {
    _database.Acquire()->Exec("UPDATE sessions SET revoked = 1 WHERE session_id = $1", {sessionId});
}

AccountStore::FriendResult AccountStore::AddFriend(const std::string& userId, const std::string& otherName) {
    std::optional<Account> other = FindByName(otherName);
    if (!other) return FriendResult::Unknown;
    if (other->userId == userId) return FriendResult::Self;
    // Ids are compared as strings: for "u7" and "u2" low is "u2" whichever of them asks, so both
    // directions meet on one row.
    const std::string& low = std::min(userId, other->userId);
    const std::string& high = std::max(userId, other->userId);
    // One row per pair, keyed by the pair in order: asking someone who asked first accepts,
    // even when both ask at once.
    auto rows = _database.Acquire()->Exec(
        "INSERT INTO friend_links (low_id, high_id, requester, accepted, created_ms) VALUES ($1, $2, $3, 0, $4) "
        "ON CONFLICT (low_id, high_id) DO UPDATE SET accepted = CASE WHEN friend_links.requester <> excluded.requester "
        "THEN 1 ELSE friend_links.accepted END RETURNING accepted, requester",
        {low, high, userId, NowMs()});
    if (rows.rows.empty()) throw std::runtime_error("friend request stored nothing");
    // Asking twice leaves accepted as it was: a repeated request gives Requested again, and asking
    // an accepted friend gives Friends.
    if (rows.rows[0].Int(0) == 1) return FriendResult::Friends;
    return rows.rows[0].Text(1) == userId ? FriendResult::Requested : FriendResult::Friends;
}

std::vector<AccountStore::Friend> AccountStore::Friends(const std::string& userId, const std::string& afterSocialId,
                                                        int limit) {
    // The CASE picks the end of the pair that is not this player. Paging goes by the last social
    // id seen, not by an offset, so friends added or removed between pages do not shift the rest.
    auto rows = _database.Acquire()->Exec(
        "SELECT a.social_id, a.name, a.display_name FROM friend_links f JOIN accounts a ON a.user_id = "
        "CASE WHEN f.low_id = $1 THEN f.high_id ELSE f.low_id END "
        "WHERE (f.low_id = $1 OR f.high_id = $1) AND f.accepted = 1 AND a.social_id > $2 "
        "ORDER BY a.social_id LIMIT $3",
        {userId, afterSocialId, static_cast<int64_t>(limit)});
    std::vector<Friend> out;
    for (const db::Row& row : rows.rows) out.push_back({row.Text(0), row.Text(1), row.Text(2)});
    return out;
}

std::vector<AccountStore::Friend> AccountStore::IncomingRequests(const std::string& userId) {
    // requester <> $1 leaves out the requests this player sent. The list stops at 100, so later
    // names appear as earlier ones are answered.
    auto rows = _database.Acquire()->Exec(
        "SELECT a.social_id, a.name, a.display_name FROM friend_links f JOIN accounts a ON a.user_id = f.requester "
        "WHERE (f.low_id = $1 OR f.high_id = $1) AND f.accepted = 0 AND f.requester <> $1 ORDER BY a.name LIMIT 100",
        {userId});
    std::vector<Friend> out;
    for (const db::Row& row : rows.rows) out.push_back({row.Text(0), row.Text(1), row.Text(2)});
    return out;
}

}  // namespace services::server
