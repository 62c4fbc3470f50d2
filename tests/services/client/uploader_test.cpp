// The event upload: nothing lost while the server is down or when the game is killed in the
// middle of an upload, nothing stored twice.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "game/Managers/event_outbox.h"
#include "game/Managers/event_uploader.h"
#include "services/client/fixtures.h"

extern char** environ;

using namespace tovi_client_testing;
using Managers::EventOutbox;
using Managers::EventService;
using Managers::EventUploader;

namespace {

void Fill(const std::string& path, int count) {
    EventOutbox outbox;
    ASSERT_TRUE(outbox.Open(path, nullptr));
    for (int i = 0; i < count; ++i)
        outbox.Record(EventService::Analytics, "design", {{"eventId", "test:" + std::to_string(i)}, {"value", i}});
    outbox.Flush();
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

TEST(EventUploader, KeepsEveryEventWhileTheServerIsDownAndUploadsEachOnceWhenItComesBack) {
    std::string folder = MakeFolder();
    const std::string path = folder + "/events.db";
    Fill(path, 700);  // two batches
    RealServer server;
    server.Stop();
    {
        EventOutbox outbox;
        ASSERT_TRUE(outbox.Open(path, nullptr));
        services::HttpWorker worker;
        services::CompletionQueue queue;
        services::ServicesApi api(server.Endpoint(), worker, queue);
        EventUploader uploader(outbox, api, worker, queue, "install1");
        uploader.Start();
        ASSERT_TRUE(WaitFor([&] { return uploader.Failing(); }, std::chrono::seconds(10)));
        EXPECT_EQ(outbox.PendingUploadCount(), 700);

        server.Start();
        // The count follows the outbox's marking on the upload thread: both are waited for.
        ASSERT_TRUE(WaitFor([&] { return outbox.PendingUploadCount() == 0 && uploader.Uploaded() >= 700; },
                            std::chrono::seconds(20)));
        EXPECT_EQ(uploader.Uploaded(), 700);
        EXPECT_EQ(server.StoredEvents(), 700);
        uploader.Stop();
        // The outage and the recovery are told once each, on the main thread.
        size_t ran = queue.Drain();
        EXPECT_EQ(ran, 2u);
    }
    RemoveFolder(folder);
}

// Run by the kill test in a process of its own: uploads the outbox it is given until killed.
TEST(EventUploaderChild, UploadsUntilKilled) {
    const char* path = std::getenv("TOVI_UPLOAD_CHILD_OUTBOX");
    const char* url = std::getenv("TOVI_UPLOAD_CHILD_URL");
    if (!path || !url) GTEST_SKIP() << "only run by the kill test";
    EventOutbox outbox;
    ASSERT_TRUE(outbox.Open(path, nullptr));
    services::HttpWorker worker;
    services::CompletionQueue queue;
    services::ServicesApi api(*services::Endpoint::Parse(url, nullptr), worker, queue);
    EventUploader uploader(outbox, api, worker, queue, "install2");
    uploader.Start();
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

TEST(EventUploader, AKillDuringTheUploadLosesNoEventAndStoresNoneTwice) {
    std::string folder = MakeFolder();
    const std::string path = folder + "/events.db";
    constexpr int COUNT = 1500;
    Fill(path, COUNT);
    RealServer server;

    std::string outboxVar = "TOVI_UPLOAD_CHILD_OUTBOX=" + path;
    std::string urlVar = "TOVI_UPLOAD_CHILD_URL=" + server.Url();
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(outboxVar.data());
    env.push_back(urlVar.data());
    env.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=EventUploaderChild.UploadsUntilKilled";
    char* argv[] = {self.data(), filter.data(), nullptr};
    // The first batch is acknowledged; the second is stored and its answer held, so the kill
    // lands between the server storing events and the client hearing of it.
    server.HoldUploadAnswersAfter(1);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, env.data()), 0);
    bool held = WaitFor([&] { return server.HeldUploads() > 0; }, std::chrono::seconds(30));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(held) << "the child never reached its second upload";
    int64_t storedAtKill = server.StoredEvents();
    EXPECT_GT(storedAtKill, 500);
    EXPECT_LT(storedAtKill, COUNT);
    server.Stop();
    server.Start();  // ungated, on the same port

    EventOutbox outbox;
    ASSERT_TRUE(outbox.Open(path, nullptr));
    EXPECT_GE(outbox.PendingUploadCount() + server.StoredEvents(), COUNT) << "an event was lost";
    services::HttpWorker worker;
    services::CompletionQueue queue;
    services::ServicesApi api(server.Endpoint(), worker, queue);
    EventUploader uploader(outbox, api, worker, queue, "install2");
    uploader.Start();
    ASSERT_TRUE(WaitFor([&] { return outbox.PendingUploadCount() == 0; }, std::chrono::seconds(30)));
    uploader.Stop();
    EXPECT_EQ(server.StoredEvents(), COUNT);
    RemoveFolder(folder);
}
