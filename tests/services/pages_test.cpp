// The public leaderboard page and the house ad: what a browser or the game fetches without
// signing in.
#include "services/support.h"

#include "services_server/ads/house_ad.h"
#include "services_server/documents/score_store.h"

#include <filesystem>
#include <fstream>
#include <thread>

namespace services::server::testing {
namespace {

// Opening in binary keeps bytes such as the PNG signature's \r\n exactly as given, and trunc
// replaces an earlier version of the file. The stream is a temporary that closes at the end of the
// statement, so the bytes are on file before the next request goes out.
void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class PagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        _db = TestDatabase::Make(Backend::Sqlite);
        Options options;
        // The server's data folder is the database's temporary folder, so a file written through
        // Data() is one the server itself will look for.
        options.dataDir = _db->folder();
        _server = std::make_unique<TestServer>(_db->address(), options);
        _client = _server->Client();
    }
    std::string Data(const std::string& name) const { return _db->folder() + "/" + name; }

    // Members are destroyed in reverse order: the client goes first, then the server, and last the
    // database with the folder both of them rely on.
    std::unique_ptr<TestDatabase> _db;
    std::unique_ptr<TestServer> _server;
    std::unique_ptr<HttpClient> _client;
};

TEST_F(PagesTest, LeaderboardShowsTheBestHundredWithNamesEscaped) {
    // Scores go straight into the server's own database through the store, so no session or HTTP
    // request is needed to fill the table.
    ScoreStore store(_server->database());
    // Scores run from 10000 down to 9896. The best hundred are i = 0 to 99, so Player 99 with 9901
    // is the last one shown and Player 100 with 9900 is the first left out.
    for (int i = 0; i < 105; ++i) {
        std::string p = "p" + std::to_string(i);
        std::string name = i == 0 ? "<script>alert('x')</script>" : "Player " + std::to_string(i);
        ASSERT_FALSE(store.Add(CallerFor(p), {"user-" + p, "social-" + p, 10000 - i, name}).refused);
    }
    ClientResponse page = _client->Send("GET", "/leaderboard");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(*page.FindHeader("content-type"), "text/html; charset=utf-8");
    EXPECT_NE(page.FindHeader("content-security-policy"), nullptr);
    EXPECT_EQ(page.body.find("<script>"), std::string::npos);
    EXPECT_NE(page.body.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"), std::string::npos);
    // The closing "<" ends the name, so a longer number that starts with the same digits cannot
    // match.
    EXPECT_NE(page.body.find("Player 99<"), std::string::npos);
    EXPECT_EQ(page.body.find("Player 100<"), std::string::npos) << "only the best 100";
    EXPECT_NE(page.body.find(">10000<"), std::string::npos);
}

TEST_F(PagesTest, HouseAdIsServedFromTheDataFolderWithCachingHeaders) {
    // The folder holds no house-ad.json yet, and that is a 404 rather than an error of the server.
    EXPECT_EQ(_client->Send("GET", "/v1/ads/rewarded").status, 404);
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "pretend-image-bytes";
    // The image is written before the JSON that names it, because a creative whose image cannot be
    // read is refused.
    Write(Data("run.png"), png);
    Write(Data("house-ad.json"),
          R"({"title":"Run further!","backgroundColor":"#10243a","textColor":"#eef3f8","buttonColor":"#ffd166",)"
          R"("image":"run.png","durationSeconds":5})");
    ClientResponse ad = _client->Send("GET", "/v1/ads/rewarded");
    ASSERT_EQ(ad.status, 200) << ad.body;
    EXPECT_EQ(ad.Json()["title"], "Run further!");
    // The reply gives the route that serves the image, not the file name from the JSON.
    EXPECT_EQ(ad.Json()["image"], "/v1/ads/rewarded/image");
    EXPECT_EQ(ad.Json()["durationSeconds"], 5);
    EXPECT_EQ(*ad.FindHeader("cache-control"), "public, max-age=300");
    std::string etag = *ad.FindHeader("etag");
    EXPECT_EQ(_client->Send("GET", "/v1/ads/rewarded", "", {{"If-None-Match", etag}}).status, 304);

    ClientResponse image = _client->Send("GET", "/v1/ads/rewarded/image");
    ASSERT_EQ(image.status, 200);
    EXPECT_EQ(image.body, png);
    EXPECT_EQ(*image.FindHeader("content-type"), "image/png");
    EXPECT_EQ(_client->Send("GET", "/v1/ads/rewarded/image", "", {{"If-None-Match", *image.FindHeader("etag")}}).status,
              304);

    // A broken edit is logged and the creative read before it stays.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Capture starts only here, so the lines searched below come from the broken edit and not from
    // the earlier requests.
    LogCapture log;
    Write(Data("house-ad.json"), R"({"title":"Broken","backgroundColor":"red"})");
    ClientResponse kept = _client->Send("GET", "/v1/ads/rewarded");
    EXPECT_EQ(kept.Json()["title"], "Run further!");
    EXPECT_NE(log.All().find("\"backgroundColor\" must be a colour"), std::string::npos) << log.All();

    // A good edit changes the creative and its tag.
    Write(Data("house-ad.json"),
          R"({"title":"Jump higher","backgroundColor":"#000000","textColor":"#ffffff","buttonColor":"#ff0000","durationSeconds":3})");
    // Sending the old tag makes this check stricter: 200 instead of 304 shows that the server no
    // longer counts that tag as current.
    ClientResponse changed = _client->Send("GET", "/v1/ads/rewarded", "", {{"If-None-Match", etag}});
    ASSERT_EQ(changed.status, 200);
    EXPECT_EQ(changed.Json()["title"], "Jump higher");
    // The new creative names no image, so the field is null and the image route is a 404 again,
    // although run.png is still in the folder.
    EXPECT_TRUE(changed.Json()["image"].is_null());
    EXPECT_NE(*changed.FindHeader("etag"), etag);
    EXPECT_EQ(_client->Send("GET", "/v1/ads/rewarded/image").status, 404);
}

TEST(HouseAdFileTest, FilesThatAreNotACreativeAreRefusedWithTheReason) {
    std::string folder = MakeTempFolder();
    Write(folder + "/notes.txt", "hello");
    // Holds each key the cases need besides the title, so a case built from it has one thing wrong
    // and the reason can be pinned to that.
    std::string base = R"("backgroundColor":"#10243a","textColor":"#eef3f8","buttonColor":"#ffd166","durationSeconds":5)";
    const std::pair<std::string, std::string> cases[] = {
        {"not json", "not a JSON object"},
        {"{" + base + "}", "\"title\""},
        {R"({"title":"","backgroundColor":"#10243a"})", "\"title\""},
        {R"({"title":"t",)" + base + R"(,"image":"../etc/passwd"})", "\"image\""},
        {R"({"title":"t",)" + base + R"(,"image":".hidden"})", "\"image\""},
        {R"({"title":"t",)" + base + R"(,"image":"missing.png"})", "cannot read the image"},
        {R"({"title":"t",)" + base + R"(,"image":"notes.txt"})", "neither a PNG nor a JPEG"},
        {R"({"title":"t",)" + base + R"(,"extra":1})", "unknown key"},
        {R"({"title":"t","backgroundColor":"#10243a","textColor":"#eef3f8","buttonColor":"#ffd166","durationSeconds":0})",
         "\"durationSeconds\""},
    };
    for (const auto& [json, reason] : cases) {
        std::string error;
        // The creative is parsed directly, with no server. The folder is passed because the image
        // name is resolved and the image read during parsing, which is how notes.txt is found to
        // be no picture.
        EXPECT_FALSE(ParseHouseAd(json, folder, &error)) << json;
        EXPECT_NE(error.find(reason), std::string::npos) << json << " -> " << error;
    }
    RemoveFolder(folder);
}

}  // namespace
}  // namespace services::server::testing
