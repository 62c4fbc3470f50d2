// The sign-in half's HTTP side. API (JSON): the OAuth token endpoint, the graph-shaped
// /me endpoints (social access token), the session exchange (session and refresh tokens).
// Pages (HTML, in pages/account_pages): sign-up, sign-in, friends, the OAuth consent.
#pragma once

#include "services_server/accounts/account_store.h"
#include "services_server/accounts/session_tokens.h"
#include "services_server/app.h"

#include <memory>

namespace services::server {

// Lifetimes of what sign-in hands out.
struct AccountTimes {
    int64_t codeMs = 60 * 1000;                        // authorization code
    int64_t accessMs = 60 * 60 * 1000;                 // social access token
    int64_t sessionMs = 60 * 60 * 1000;                // session token (refreshed by the game)
    int64_t refreshMs = 30LL * 24 * 60 * 60 * 1000;    // refresh token, renewed at each trade
    int64_t webMs = 12LL * 60 * 60 * 1000;             // a browser's sign-in on the pages
};

struct AccountService {
    AccountService(db::Database& database, std::shared_ptr<const SessionSigner> s, const Options& o)
        : store(database), signer(std::move(s)), options(o) {}
    AccountStore store;
    std::shared_ptr<const SessionSigner> signer;
    const Options& options;
    AccountTimes times;

    // The client's address for the guessing limit (X-Real-IP only with --trust-proxy).
    std::string ClientAddress(const Request& request) const;
};

// Throws std::runtime_error when the signing key cannot be had.
void RegisterAccountRoutes(Router& router, ServerContext& context);

void RegisterAccountPages(Router& router, std::shared_ptr<AccountService> service);

// Whether a redirect address is a loopback one a native app may listen on:
// http://127.0.0.1:PORT/... or http://[::1]:PORT/...
bool IsLoopbackRedirect(std::string_view uri);
// base64url(SHA-256(verifier)) without padding, the S256 code challenge.
std::string PkceChallenge(std::string_view verifier);
bool IsValidVerifier(std::string_view verifier);
bool IsValidChallenge(std::string_view challenge);

}  // namespace services::server
