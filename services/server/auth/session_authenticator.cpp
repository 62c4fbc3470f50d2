#include "services_server/auth/session_authenticator.h"

#include "services_server/accounts/account_store.h"
#include "services_server/accounts/session_tokens.h"
#include "services_server/common/util.h"

#include <stdexcept>

namespace services::server {

namespace {

// A session token counts when its signature holds, it has not expired, and its session is
// still open (sign-out revokes it at once, on every server sharing the database).
class SessionAuthenticator final : public Authenticator {
public:
    SessionAuthenticator(db::Database& database, std::shared_ptr<const SessionSigner> signer)
        : _store(database), _signer(std::move(signer)) {}

    std::optional<Caller> Authenticate(std::string_view sessionToken) override {
        std::optional<std::string> sessionId = _signer->Verify(sessionToken, NowMs());
        if (!sessionId) return std::nullopt;
        std::optional<Account> account = _store.AccountOfSession(*sessionId, "game");
        if (!account) return std::nullopt;
        return Caller{account->userId, account->socialId, account->displayName};
    }

private:
    AccountStore _store;
    std::shared_ptr<const SessionSigner> _signer;
};

}  // namespace

std::unique_ptr<Authenticator> MakeSessionAuthenticator(db::Database& database, const Options& options) {
    std::string error;
    auto signer = SessionSigner::Load(options, &error);
    if (!signer) throw std::runtime_error(error);
    return std::make_unique<SessionAuthenticator>(database, std::move(signer));
}

}  // namespace services::server
