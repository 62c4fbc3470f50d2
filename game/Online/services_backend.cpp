/*
 * Carries out sign-in, score and friends requests against the services server and hands the
 * answers back on the main thread. Callbacks from workers, the login receiver and helper tasks go
 * through one completion queue, which Frame() drains, so the sign-in state is changed on the main
 * thread. A request first obtains a token through WithSession or WithSocialToken, which may put it
 * behind a renewal, and is then sent. A login runs from the browser's answer through the code
 * trade and the social profile to the hosted session. Each sign-in, restore or sign-out raises a
 * generation number, by which requests begun under an earlier one are recognised. Score writes go
 * out one at a time, in the order asked.
 */
#include "game/Online/services_backend.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/url.h"
#include "services_client/pkce.h"
#include "services_client/scripted_browser.h"

namespace FirebaseIntegration {

namespace {

constexpr const char* SCORES = "runner/game_data/scores";

// Wall-clock time, not a steady clock: the access token's expiry is stored with the sign-in and
// must still mean the same moment at the next launch.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A missing field, a field of another type and a body that is no object all give "", so callers
// need to test only for an empty string.
std::string StringField(const nlohmann::json& body, const char* name) {
    if (!body.is_object() || !body.contains(name) || !body[name].is_string()) return {};
    return body[name].get<std::string>();
}

// An absent or non-integer value gives the fallback: "expiresIn": "60" is text, so the caller's
// 3600 is used, while the number 60 is taken as it stands.
int64_t SecondsField(const nlohmann::json& body, const char* name, int64_t fallback) {
    if (!body.is_object() || !body.contains(name) || !body[name].is_number_integer()) return fallback;
    return body[name].get<int64_t>();
}

}  // namespace

// One login from the button to its end. It lives in _login while under way and is then moved to
// _endedLogin, so its receiver outlives the callback that ended it.
struct ServicesBackend::LoginAttempt {
    uint64_t id = 0;
    std::function<void(LoginOutcome, const std::string&)> done;
    // Only a challenge derived from the verifier goes into the browser's address; the verifier
    // itself is sent with the code trade, which proves that both come from the same login.
    std::string verifier;
    std::string state;
    services::LoopbackReceiver receiver;
    // Set when the receiver's answer is taken. A second answer is then ignored, and EndLogin knows
    // that the cover is already lowered.
    bool answered = false;
};

ServicesBackend::ServicesBackend(services::Endpoint endpoint, const std::string& dataDir)
    : _api(std::move(endpoint), _worker, _queue),
      _credentials(dataDir),
      _credentialWriter(_credentials, [this](std::string error) {
          _queue.Post([error] {
              engine::Log::Error("Online: the sign-in could not be stored (" + error + "); the next launch signs in again");
          });
      }) {
    services::Pkce::Init();
}

ServicesBackend::~ServicesBackend() {
    // Nothing may reach this object once it goes: the workers stop (dropping what is in
    // flight), the loopback port closes, the helper threads end; what they queued is dropped.
    _worker.Stop();
    if (_login) _login->receiver.Cancel();
    if (_endedLogin) _endedLogin->receiver.Cancel();
    // A login cut off here may have left the game covered, and no answer will come any more to
    // lower the cover.
    if (_cover && _login) _cover(false);
}

// To be called once per frame on the main thread; the callers' `done` functions run inside the
// drain.
void ServicesBackend::Frame() {
    _queue.Drain();
    _queue.EndFrame();
}

// Answers through the queue even when the result is known at once, which keeps the rule that
// `done` never runs inside the call that started the request. Begin and Complete must stay paired.
void ServicesBackend::Later(std::function<void()> fn) {
    _queue.Begin();
    _queue.Complete(std::move(fn));
}

// --- the stored sign-in

void ServicesBackend::Restore() {
    std::string error;
    auto stored = _credentials.Load(&error);
    if (!error.empty()) engine::Log::Error("Online: " + error);
    if (!stored) return;
    // The player counts as signed in before the server has confirmed it. The photo address is not
    // part of the stored sign-in and a renewal does not fetch it, so it stays empty until the next
    // login.
    _user = OnlineUser{stored->userId, stored->displayName, ""};
    _socialId = stored->socialId;
    _accessToken = stored->accessToken;
    _accessExpiresMs = stored->accessTokenExpiresAtMs;
    _refreshToken = stored->refreshToken;
    ++_generation;
    engine::Log::Info("Online: signed in from the stored sign-in; renewing the session");
    // The callback does nothing: the call is made for its side effect. With no session token yet,
    // WithSession starts a renewal.
    WithSession([](const std::string*, const std::string&) {});
}

// Needed after every renewal as well as after a login, because a renewal brings a new refresh
// token and the stored one would be out of date. The session token is not stored.
void ServicesBackend::SaveCredential() {
    if (!_user) return;
    _credentialWriter.Save({_refreshToken, _user->UserId, _user->DisplayName, _socialId, _accessToken, _accessExpiresMs});
}

void ServicesBackend::SignOutLocally() {
    _user.reset();
    _socialId.clear();
    _accessToken.clear();
    _accessExpiresMs = 0;
    _sessionToken.clear();
    _sessionExpiresMs = 0;
    _refreshToken.clear();
    // Answers still under way carry the old number, so OnRenewed and the checks in the request
    // callbacks treat them as belonging to an earlier sign-in.
    ++_generation;
    _credentialWriter.Clear();
    // Whoever waited for a session hears that there is none.
    auto waiting = std::move(_waitingForSession);
    _waitingForSession.clear();
    _renewing = false;
    // Called last, from a local list: a callback may ask for something new at once, and must then
    // find the state already cleared and a list that is not being walked.
    for (auto& use : waiting) use(nullptr, "not signed in");
}

// --- the session

void ServicesBackend::WithSession(SessionUse use) {
    // There are three ways on: without a user, `use` gets nullptr; with a session that lasts
    // longer than the margin, its token; otherwise it waits for a renewal. The token pointer is
    // good only during the call.
    if (!_user) {
        Later([use = std::move(use)] { use(nullptr, "not signed in"); });
        return;
    }
    if (!_sessionToken.empty() && _sessionExpiresMs - RENEW_MARGIN_MS > NowMs()) {
        // Copied, because a sign-out before the next drain would clear _sessionToken.
        std::string token = _sessionToken;
        Later([use = std::move(use), token] { use(&token, {}); });
        return;
    }
    // Added before Renew so that the renewal's answer finds it. Three queries asked with an
    // expired session share one renewal and are served in the order they came.
    _waitingForSession.push_back(std::move(use));
    Renew();
}

void ServicesBackend::Renew() {
    // A renewal spends the refresh token, so a second one sent alongside would carry a token that
    // is already used up.
    if (_renewing) return;
    _renewing = true;
    uint64_t generation = _generation;
    _api.Refresh(_refreshToken, [this, generation](services::ApiResult result) { OnRenewed(generation, std::move(result)); });
}

void ServicesBackend::OnRenewed(uint64_t generation, services::ApiResult result) {
    if (generation != _generation) {
        // Signed out (or in again) while it was under way: the session it made belongs to
        // nobody now, so it is closed on the server too.
        std::string orphan = StringField(result.body, "sessionToken");
        if (result.ok && !orphan.empty()) _api.SignOut(orphan, [](services::ApiResult) {});
        return;
    }
    _renewing = false;
    // Taken out before the callbacks run: one of them may call WithSession again and append to the
    // member list.
    auto waiting = std::move(_waitingForSession);
    _waitingForSession.clear();
    std::string token = StringField(result.body, "sessionToken");
    std::string refresh = StringField(result.body, "refreshToken");
    if (result.ok && !token.empty() && !refresh.empty()) {
        _sessionToken = token;
        // The server gives seconds and the clock counts milliseconds: 3600 becomes 3,600,000 ms
        // from now.
        _sessionExpiresMs = NowMs() + 1000 * SecondsField(result.body, "expiresIn", 3600);
        _refreshToken = refresh;
        if (std::string name = StringField(result.body, "displayName"); !name.empty()) _user->DisplayName = name;
        _restoreUnreachableLogged = false;
        SaveCredential();
        for (auto& use : waiting) use(&_sessionToken, {});
        return;
    }
    // Only a plain refusal ends the sign-in. A 503, or no answer at all, says nothing about
    // whether the sign-in is still held, so it falls through to the retry case below.
    if (result.reached && (result.status == 400 || result.status == 401)) {
        // The server no longer holds this sign-in (signed out elsewhere, expired).
        engine::Log::Info("Online: the services refused the stored sign-in; signed out");
        // Told before SignOutLocally, so that the waiting requests hear the server's reason and
        // not just "not signed in".
        for (auto& use : waiting) use(nullptr, result.error);
        SignOutLocally();
        return;
    }
    // Down, slow or failing: still signed in; the next request tries again.
    if (!_restoreUnreachableLogged) engine::Log::Info("Online: " + result.error + "; still signed in, retried later");
    _restoreUnreachableLogged = true;
    for (auto& use : waiting) use(nullptr, result.error);
}

bool ServicesBackend::HasAccessToken() const {
    // The session stands in for the social token once it has run out (see WithSocialToken).
    return _user && !_socialId.empty();
}

void ServicesBackend::WithSocialToken(std::function<void(const std::string*, const std::string&)> use) {
    // Nothing renews the social token: it comes from a login or from the stored sign-in. Past its
    // time, requests go by the session instead.
    if (_user && !_accessToken.empty() && _accessExpiresMs - RENEW_MARGIN_MS > NowMs()) {
        std::string token = _accessToken;
        Later([use = std::move(use), token] { use(&token, {}); });
        return;
    }
    WithSession(std::move(use));
}

// --- sign-in and sign-out

void ServicesBackend::UseScriptedBrowser(const std::string& name) { _scriptedName = name; }

// Starts listening on the loopback port, then opens the browser on an address that names that
// port. The rest follows in OnBrowserAnswer, and EndLogin calls `done`.
void ServicesBackend::Login(std::function<void(LoginOutcome, const std::string&)> done) {
    services::MainThreadTimer timer(_queue);
    // A second login is turned away without disturbing the first, whose verifier and state must
    // stay as they were sent.
    if (_login) {
        Later([done = std::move(done)] {
            if (done) done(LoginOutcome::Cancelled, "a login is already under way");
        });
        return;
    }
    _login = std::make_unique<LoginAttempt>();
    _login->id = ++_logins;
    _login->done = std::move(done);
    _login->verifier = services::Pkce::MakeVerifier();
    _login->state = services::Pkce::MakeState();
    std::string error;
    _queue.Begin();  // ends when the receiver hands its answer back (or gives up)
    services::CompletionQueue* queue = &_queue;
    // The receiver's callback only passes the answer to the queue; _login is touched later, when
    // the drain runs OnBrowserAnswer.
    bool listening = _login->receiver.Start(
        std::chrono::milliseconds(LOGIN_TIMEOUT_MS),
        [this, queue](services::LoopbackAnswer answer) {
            queue->Complete([this, answer = std::move(answer)]() mutable { OnBrowserAnswer(std::move(answer)); });
        },
        &error, &_tasks);
    if (!listening) {
        // No answer will come to close the Begin above, so it is given back here. Later counts its
        // own.
        _queue.Abandon();
        std::string why = error;
        Later([this, why] { EndLogin(LoginOutcome::SocialCancelled, why); });
        return;
    }
    std::string url = _api.AuthorizeUrl(_login->receiver.RedirectUri(), services::Pkce::Challenge(_login->verifier),
                                        _login->state);
    // Taken and emptied in one step, so the scripted name serves this login only.
    std::string scripted = std::exchange(_scriptedName, std::string());
    if (!scripted.empty()) {
        // The scripted browser stands in for the system's, for this one login.
        std::string base = _api.BaseUrl();
        uint64_t id = _login->id;
        engine::Url::SetOpener([this, base, scripted, id](const std::string& address) {
            _queue.Begin();
            _tasks.Post([this, base, scripted, address, id] {
                services::ScriptedBrowser browser(base, scripted, services::ScriptedBrowser::PasswordFromEnvironment());
                std::string problem = browser.Authorize(address);
                _queue.Complete([this, problem, id] {
                    // The scripted browser may report after its login has ended and another has
                    // begun: with id 1 reported while login 2 is under way, nothing is stopped.
                    if (!problem.empty() && _login && _login->id == id) {
                        engine::Log::Info("Online: the scripted browser stopped: " + problem);
                        _login->receiver.Stop();  // its answer ends the login
                    }
                });
            });
            return true;
        });
    }
    // Raised before the browser opens, so the game is already held when it is covered.
    // OnBrowserAnswer lowers it.
    if (_cover) _cover(true);
    bool opened = engine::Url::Open(url);
    // The opener was set for the single Open above; left in place, it would catch the game's later
    // links too.
    if (!scripted.empty()) engine::Url::SetOpener({});
    if (!opened) _login->receiver.Stop();  // its answer ends the login
}

void ServicesBackend::OnBrowserAnswer(services::LoopbackAnswer answer) {
    if (!_login || _login->answered) return;
    _login->answered = true;
    // The game shows again as soon as the browser has answered, although the server calls below
    // are still to come.
    if (_cover) _cover(false);
    if (!answer.received) {
        EndLogin(LoginOutcome::SocialCancelled, answer.error);
        return;
    }
    // The state ties the answer to the address this login opened; a page left over from an earlier
    // login returns a different one.
    if (!services::Pkce::SameSecret(answer.state, _login->state)) {
        EndLogin(LoginOutcome::SocialCancelled, "the browser's answer was not for this sign-in");
        return;
    }
    std::string redirect = _login->receiver.RedirectUri();
    // The trade names the same redirect address as the authorize request, as OAuth requires.
    // Failures up to the social profile end as SocialCancelled, and from CreateSession on as
    // Failed.
    _api.TradeCode(answer.code, redirect, _login->verifier, [this](services::ApiResult traded) {
        std::string access = StringField(traded.body, "access_token");
        if (!traded.ok || access.empty()) {
            EndLogin(LoginOutcome::SocialCancelled, traded.ok ? "the code trade gave no access token" : traded.error);
            return;
        }
        // Worked out when the token arrives, so the time taken by the next two calls does not
        // lengthen its life.
        int64_t accessExpires = NowMs() + 1000 * SecondsField(traded.body, "expires_in", 3600);
        _api.Me(access, [this, access, accessExpires](services::ApiResult me) {
            std::string socialId = StringField(me.body, "id");
            if (!me.ok || socialId.empty()) {
                EndLogin(LoginOutcome::SocialCancelled, me.ok ? "the social profile has no id" : me.error);
                return;
            }
            std::string socialName = StringField(me.body, "name");
            _api.CreateSession(access, [this, access, accessExpires, socialId, socialName](services::ApiResult session) {
                if (!session.ok || StringField(session.body, "sessionToken").empty() ||
                    StringField(session.body, "userId").empty()) {
                    EndLogin(LoginOutcome::Failed, session.ok ? "the sign-in answer holds no session" : session.error);
                    return;
                }
                // Must come before EndLogin: `done` may read CurrentUser() at once and has to find
                // the new user.
                SignedIn(session, access, accessExpires, socialId, socialName);
                EndLogin(LoginOutcome::Succeeded, {});
            });
        });
    });
}

void ServicesBackend::SignedIn(const services::ApiResult& session, const std::string& accessToken,
                               int64_t accessExpiresMs, const std::string& socialId, const std::string& socialName) {
    // A sign-in replaces whoever was signed in before, and whatever waited for their session.
    auto waiting = std::move(_waitingForSession);
    _waitingForSession.clear();
    // A renewal still under way now has an old generation, and OnRenewed returns for it before
    // clearing this flag. Left true, it would block later renewals.
    _renewing = false;
    ++_generation;
    std::string name = StringField(session.body, "displayName");
    _user = OnlineUser{StringField(session.body, "userId"), name.empty() ? socialName : name,
                       StringField(session.body, "photoUrl")};
    _socialId = socialId;
    _accessToken = accessToken;
    _accessExpiresMs = accessExpiresMs;
    _sessionToken = StringField(session.body, "sessionToken");
    _sessionExpiresMs = NowMs() + 1000 * SecondsField(session.body, "expiresIn", 3600);
    _refreshToken = StringField(session.body, "refreshToken");
    SaveCredential();
    // Queries and writes that waited get a token here but still answer "signed out meanwhile",
    // because the generation they remember is no longer the current one.
    for (auto& use : waiting) use(&_sessionToken, {});
}

void ServicesBackend::EndLogin(LoginOutcome outcome, const std::string& error) {
    if (!_login) return;
    // _login is emptied before `done` runs, so the callback can start another login straight away.
    std::unique_ptr<LoginAttempt> login = std::move(_login);
    // A login whose receiver failed to start comes here unanswered and never raised the cover, so
    // the listener must accept false without a true before it.
    if (!login->answered && _cover) _cover(false);
    // Its receiver has answered (or never started) and its thread is ending: it is joined
    // with the next login's end, long after, so the main thread never waits for it.
    login->receiver.Stop();
    _endedLogin = std::move(login);
    LoginAttempt& ended = *_endedLogin;
    if (!error.empty()) engine::Log::Info("Online: sign-in: " + error);
    if (auto done = std::move(ended.done)) done(outcome, error);
}

// Signs out locally first and never waits for the server. The tokens and the renewing flag are
// copied beforehand, since SignOutLocally clears them and the server still needs a token to close
// the session.
void ServicesBackend::Logout() {
    services::MainThreadTimer timer(_queue);
    if (!_user) return;
    std::string session = _sessionToken;
    std::string refresh = _refreshToken;
    const bool renewing = _renewing;
    SignOutLocally();
    auto signedOut = [](services::ApiResult result) {
        if (!result.ok) engine::Log::Info("Online: " + result.error);
    };
    if (!session.empty()) {
        _api.SignOut(session, signedOut);
    } else if (renewing) {
        // The renewal under way spends the refresh token; its answer closes the session it
        // makes (OnRenewed).
    } else if (!refresh.empty()) {
        // Never renewed this launch: a renewal gives the session token the sign-out needs.
        _api.Refresh(refresh, [this, signedOut](services::ApiResult renewed) {
            std::string token = StringField(renewed.body, "sessionToken");
            if (renewed.ok && !token.empty()) _api.SignOut(token, signedOut);
            else if (renewed.reached && renewed.status != 401) signedOut(renewed);
        });
    }
}

// --- the scores collection

nlohmann::json ServicesBackend::WireFields(const nlohmann::json& fields) {
    // Makes a floating-point score whole, halves going away from zero: 1234.5 is sent as 1235.
    // Infinity and NaN have no whole value and are left as they are.
    nlohmann::json wire = fields;
    if (wire.is_object() && wire.contains("score") && wire["score"].is_number_float()) {
        double score = wire["score"].get<double>();
        if (std::isfinite(score)) wire["score"] = static_cast<int64_t>(std::llround(score));
    }
    return wire;
}

QueryResult ServicesBackend::ReadQuery(const services::ApiResult& result) {
    QueryResult out;
    if (!result.ok) {
        out.Error = result.error;
        return out;
    }
    // A body that is not an object counts as having no list and fails here too. The status begins
    // as Failed, so the early returns need not set it.
    if (!result.body.contains("documents") || !result.body["documents"].is_array()) {
        out.Error = "the score query: the answer holds no \"documents\" list";
        return out;
    }
    for (const nlohmann::json& d : result.body["documents"]) {
        // An entry without a fields object is left out and does not fail the query. One without a
        // whole-number rank is kept with rank 0, meaning unknown.
        if (!d.is_object() || !d.contains("fields") || !d["fields"].is_object()) continue;
        ScoreDocument document;
        document.DocumentId = StringField(d, "documentId");
        document.Fields = d["fields"];
        if (d.contains("rank") && d["rank"].is_number_integer()) document.Rank = d["rank"].get<int64_t>();
        out.Documents.push_back(std::move(document));
    }
    out.Status = OnlineStatus::Ok;
    return out;
}

void ServicesBackend::Query(const nlohmann::json& query, std::function<void(QueryResult)> done) {
    services::MainThreadTimer timer(_queue);
    // Remembered now because WithSession may wait for a renewal, during which the player can sign
    // out or in again. The check covers that wait only; once sent, the query's answer is delivered
    // whatever happens meanwhile.
    uint64_t generation = _generation;
    WithSession([this, query, generation, done = std::move(done)](const std::string* token, const std::string& error) {
        if (!token || generation != _generation) {
            QueryResult failed;
            failed.Error = token ? "signed out meanwhile" : error;
            if (done) done(std::move(failed));
            return;
        }
        _api.Query(*token, query, [done](services::ApiResult result) {
            if (done) done(ReadQuery(result));
        });
    });
}

void ServicesBackend::QueryTopScores(int amount, std::function<void(QueryResult)> done) {
    // The limit is held between 1 and 100: an amount of 0 asks for 1 document, and 500 asks for
    // 100.
    nlohmann::json query = {{"collection", SCORES},
                            {"orderBy", {{"field", "score"}, {"direction", "desc"}}},
                            {"limit", std::clamp(amount, 1, 100)}};
    Query(query, std::move(done));
}

void ServicesBackend::QueryScoresById(const std::string& userId, std::function<void(QueryResult)> done) {
    Query({{"collection", SCORES}, {"where", {{"field", "id"}, {"op", "=="}, {"value", userId}}}}, std::move(done));
}

void ServicesBackend::QueryScoresByFacebookIds(const std::vector<std::string>& facebookIds,
                                               std::function<void(QueryResult)> done) {
    // Lists of pairs that start with text become JSON objects and the vector an array: ids "11"
    // and "12" give "where" as {"field": "facebook_id", "op": "in", "value": ["11", "12"]}.
    Query({{"collection", SCORES}, {"where", {{"field", "facebook_id"}, {"op", "in"}, {"value", facebookIds}}}},
          std::move(done));
}

void ServicesBackend::Write(std::function<void(const std::string&, std::function<void(WriteResult)>)> send,
                            std::function<void(WriteResult)> done) {
    // `send` receives a token and a finish function, which it must call exactly once: without that
    // call the writes behind it would never start.
    _writes.push_back({std::move(send), std::move(done)});
    if (!_writing) NextWrite();
}

void ServicesBackend::NextWrite() {
    if (_writes.empty()) {
        _writing = false;
        return;
    }
    _writing = true;
    PendingWrite write = std::move(_writes.front());
    _writes.pop_front();
    uint64_t generation = _generation;
    // Runs `done` first, while _writing is still true, so a write requested from inside it joins
    // the end of the line. The next write starts after a failure too; after a sign-out, those left
    // fail one by one with "not signed in".
    auto finish = [this, done = std::move(write.done)](WriteResult result) {
        if (done) done(std::move(result));
        NextWrite();
    };
    WithSession([this, generation, send = std::move(write.send), finish](const std::string* token,
                                                                          const std::string& error) mutable {
        if (!token || generation != _generation) {
            WriteResult failed;
            failed.Error = token ? "signed out meanwhile" : error;
            finish(std::move(failed));
            return;
        }
        send(*token, finish);
    });
}

void ServicesBackend::AddScoreDocument(const nlohmann::json& fields, std::function<void(WriteResult)> done) {
    services::MainThreadTimer timer(_queue);
    // The fields are fixed at the time of the call, so later changes by the caller do not reach a
    // write that is still waiting.
    nlohmann::json wire = WireFields(fields);
    Write(
        [this, wire](const std::string& token, std::function<void(WriteResult)> finish) {
            _api.AddScore(token, wire, [finish](services::ApiResult result) {
                WriteResult out;
                out.Status = result.ok ? OnlineStatus::Ok : OnlineStatus::Failed;
                out.Error = result.error;
                finish(std::move(out));
            });
        },
        std::move(done));
}

// Shares the line with AddScoreDocument: a merge asked for after an add is sent only once the add
// has been answered.
void ServicesBackend::MergeScoreDocument(const std::string& documentId, const nlohmann::json& fields,
                                         std::function<void(WriteResult)> done) {
    services::MainThreadTimer timer(_queue);
    nlohmann::json wire = WireFields(fields);
    Write(
        [this, documentId, wire](const std::string& token, std::function<void(WriteResult)> finish) {
            _api.MergeScore(token, documentId, wire, [finish](services::ApiResult result) {
                WriteResult out;
                out.Status = result.ok ? OnlineStatus::Ok : OnlineStatus::Failed;
                out.Error = result.error;
                finish(std::move(out));
            });
        },
        std::move(done));
}

// --- the social graph

void ServicesBackend::GetFriends(std::function<void(GraphResponse)> done) {
    services::MainThreadTimer timer(_queue);
    uint64_t generation = _generation;
    WithSocialToken([this, generation, done = std::move(done)](const std::string* token, const std::string&) {
        if (!token || generation != _generation) {
            // The default response already says Failed; the reason has no place in it and is
            // dropped.
            if (done) done(GraphResponse{});
            return;
        }
        _api.Friends(*token, [done](services::ApiResult result) {
            GraphResponse response;
            response.Status = result.ok ? OnlineStatus::Ok : OnlineStatus::Failed;
            response.RawText = result.text;
            // Any body other than an object leaves Content null, while RawText still shows what
            // came.
            if (result.body.is_object()) response.Content = result.body;
            if (done) done(std::move(response));
        });
    });
}

// Befriends a scripted account in two steps: that account asks the player through the web pages,
// then the player's own request accepts. `done` must be callable; it gets "" on success and
// otherwise the reason.
void ServicesBackend::ScriptedFriend(const std::string& name, std::function<void(const std::string&)> done) {
    services::MainThreadTimer timer(_queue);
    if (!_user) {
        Later([done = std::move(done)] { done("not signed in"); });
        return;
    }
    // Scripted accounts carry their sign-in name as their display name.
    std::string me = _user->DisplayName;
    std::string base = _api.BaseUrl();
    uint64_t generation = _generation;
    _queue.Begin();
    // The pages are worked through on a helper thread, which uses copies only; the sign-in state
    // is looked at again once the queue is back on the main thread.
    _tasks.Post([this, base, name, me, generation, done = std::move(done)]() mutable {
        // NAME asks the player first, on the pages; the player's answer below accepts.
        services::ScriptedBrowser browser(base, name, services::ScriptedBrowser::PasswordFromEnvironment());
        std::string problem = browser.AddFriend(me);
        _queue.Complete([this, problem, name, generation, done = std::move(done)]() mutable {
            if (!problem.empty()) {
                done(problem);
                return;
            }
            if (generation != _generation) {
                done("signed out meanwhile");
                return;
            }
            WithSocialToken([this, name, done = std::move(done)](const std::string* token, const std::string& error) mutable {
                if (!token) {
                    done(error);
                    return;
                }
                _api.AddFriend(*token, name, [name, done = std::move(done)](services::ApiResult result) {
                    // A successful request is not yet a friendship: any status but "friends" means
                    // the other side's request was not there to accept.
                    if (!result.ok) done(result.error);
                    else if (StringField(result.body, "status") != "friends")
                        done("'" + name + "' has not asked to be a friend");
                    else done({});
                });
            });
        });
    });
}

}  // namespace FirebaseIntegration
