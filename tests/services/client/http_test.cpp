// The online client's HTTP side against servers that fail in every way the network can.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "services/client/fixtures.h"
#include "services_client/credential_store.h"
#include "services_client/loopback_receiver.h"
#include "services_client/pkce.h"
#include "services_client/services_api.h"

using namespace tovi_client_testing;
using Mode = FakeServer::Mode;

// Exercises the client's network and sign-in pieces: the HTTP worker, the API on top of it, the
// PKCE helpers, the loopback receiver and the credential file. Requests leave through an
// HttpWorker. When ServicesApi sends them, the answers wait in a CompletionQueue and their
// callbacks run on the thread that drains it, here the test's own. So a test first starts its
// requests, then drains until nothing is pending, and only then reads the results. Used without
// the API, the worker takes a callback directly or blocks in SendAndWait.
TEST(ServicesApi, EveryKindOfFailureAnswersLaterOnTheMainThreadWithWhy) {
    struct Case {
        Mode mode;
        bool ok, reached;
        std::string error;
    };
    // A failure with reached set means the server did answer, but with an error status or an
    // unusable body. The error column is a substring to look for; the empty one for Slow is found
    // in any text, so that case asks nothing of the error.
    const std::vector<Case> cases = {
        {Mode::Down, false, false, "could not be reached"},
        {Mode::Hang, false, false, "imeout"},  // curl's "Timeout was reached"
        {Mode::Slow, true, true, ""},
        {Mode::Error500, false, true, "answered 500 (boom)"},
        {Mode::Garbage, false, true, "not JSON"},
    };
    services::HttpWorker worker;
    services::CompletionQueue queue;
    std::vector<std::unique_ptr<FakeServer>> servers;
    std::vector<std::unique_ptr<services::ServicesApi>> apis;
    // Sized before the first query, so each callback writes its own slot by index and the answers
    // may come in any order.
    std::vector<std::optional<services::ApiResult>> results(cases.size());
    const auto mainThread = std::this_thread::get_id();
    for (size_t i = 0; i < cases.size(); ++i) {
        servers.push_back(std::make_unique<FakeServer>(cases[i].mode));
        apis.push_back(std::make_unique<services::ServicesApi>(servers.back()->Endpoint(), worker, queue));
        // The index is captured by value because the callback runs after the loop has moved on.
        apis.back()->Query("session", {{"collection", "runner/game_data/scores"}}, [&, i](services::ApiResult r) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            results[i] = std::move(r);
        });
    }
    // Nothing answered inside the calls: the main thread never waited for the network.
    EXPECT_EQ(queue.Pending(), static_cast<int64_t>(cases.size()));
    for (const auto& r : results) EXPECT_FALSE(r.has_value());

    ASSERT_TRUE(DrainUntil(queue, [&] { return queue.Pending() == 0; }));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(results[i].has_value());
        EXPECT_EQ(results[i]->ok, cases[i].ok);
        EXPECT_EQ(results[i]->reached, cases[i].reached);
        EXPECT_NE(results[i]->error.find(cases[i].error), std::string::npos) << results[i]->error;
        // The first argument of Query above is the word searched for here.
        EXPECT_EQ(results[i]->error.find("session"), std::string::npos) << "a token reached the error text";
    }
}

TEST(HttpWorker, StopsAtOnceWithARequestHangingOnTheServer) {
    FakeServer hung(Mode::Hang);
    bool answered = false;
    auto worker = std::make_unique<services::HttpWorker>();
    services::HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(hung.Port()) + "/health";
    // One minute is far more than the three seconds allowed below, so a quick exit cannot be the
    // request timing out by itself.
    request.timeoutMs = 60'000;
    worker->Send(request, [&](services::HttpResponse) { answered = true; });
    // Waits up to 5 s (500 times 10 ms) until the server has the request. Without this the worker
    // could be destroyed before sending anything, and the test would prove nothing.
    for (int i = 0; i < 500 && hung.Requests() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(hung.Requests(), 1);
    auto start = std::chrono::steady_clock::now();
    // The destructor is what is being timed. It must drop the pending callback, not call it with a
    // failure.
    worker.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "the exit waited for the server";
    EXPECT_FALSE(answered);
}

TEST(Pkce, ChallengeIsTheBase64UrlOfTheVerifiersSha256) {
    // The worked example of RFC 7636, appendix B.
    EXPECT_EQ(services::Pkce::Challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // 32 bytes in base64url without padding take 43 characters: 256 bits at 6 per character,
    // rounded up.
    std::string verifier = services::Pkce::MakeVerifier();
    EXPECT_EQ(verifier.size(), 43u);
    EXPECT_EQ(verifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_NE(verifier, services::Pkce::MakeVerifier());
}

TEST(LoopbackReceiver, TakesOnlyItsOwnAnswerAndIgnoresStrayRequests) {
    services::LoopbackReceiver receiver;
    std::optional<services::LoopbackAnswer> answer;
    std::mutex mutex;
    std::string error;
    ASSERT_TRUE(receiver.Start(std::chrono::seconds(20), [&](services::LoopbackAnswer a) {
        std::lock_guard lock(mutex);
        answer = std::move(a);
    }, &error)) << error;
    services::HttpWorker worker;
    auto get = [&](const std::string& target) {
        services::HttpRequest request;
        request.url = "http://127.0.0.1:" + std::to_string(receiver.Port()) + target;
        return worker.SendAndWait(request);
    };
    EXPECT_EQ(get("/favicon.ico").status, 404);
    EXPECT_EQ(get("/callback").status, 404);  // no code: not the answer
    {
        std::lock_guard lock(mutex);
        EXPECT_FALSE(answer.has_value());
    }
    // The escapes are decoded once: %2B becomes a plus, which must not turn into a space
    // afterwards, and %20 becomes a space.
    EXPECT_EQ(get("/callback?code=abc%2B1&state=s%20t").status, 200);
    // The checks below read the answer without the lock, so the receiver is stopped first.
    receiver.Cancel();
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->received);
    EXPECT_EQ(answer->code, "abc+1");
    EXPECT_EQ(answer->state, "s t");
}

TEST(CredentialStore, WritesOwnerOnlyAndLeavesAFileThatIsNoCredentialAsItIs) {
    std::string folder = MakeFolder();
    services::CredentialStore store(folder);
    ASSERT_TRUE(store.Save({"refresh-1", "user-1", "Ann Lee", "social-1", "access-1", 42}, nullptr));
    struct stat info {};
    ASSERT_EQ(::stat(store.Path().c_str(), &info), 0);
    // The mask drops the file type bits; 0600 is read and write for the owner and nothing for
    // anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::string error;
    auto loaded = store.Load(&error);
    ASSERT_TRUE(loaded.has_value()) << error;
    EXPECT_EQ(loaded->refreshToken, "refresh-1");
    EXPECT_EQ(loaded->socialId, "social-1");
    EXPECT_EQ(loaded->accessTokenExpiresAtMs, 42);

    // Valid JSON, but the token is a number instead of a string. The temporary stream closes at
    // the end of the statement, so Load sees the whole text.
    std::ofstream(store.Path()) << "{\"refreshToken\": 3}";
    EXPECT_FALSE(store.Load(&error).has_value());
    EXPECT_NE(error.find("not a stored sign-in"), std::string::npos);
    std::ifstream in(store.Path());
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, "{\"refreshToken\": 3}");
    RemoveFolder(folder);
}
