// The HTTP layer as a client meets it: routing, the error shape, the body limit, paths that
// climb, and what the log may show.
#include "services/support.h"

#include "services_server/http/log.h"

namespace services::server::testing {
namespace {

// Sends well-formed and deliberately broken requests to a server on a fresh SQLite database and
// checks the status, body, headers and log lines that come back. The fixture builds database,
// server and client anew for each test, in that order, since each needs the one before, and they
// are destroyed in reverse. The last test needs no server and calls the decoding, UTF-8 and HTML
// escaping functions directly.
class HttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        _db = TestDatabase::Make(Backend::Sqlite);
        Options options;
        options.dataDir = _db->folder();
        _server = std::make_unique<TestServer>(_db->address(), options);
        _client = _server->Client();
    }
    std::unique_ptr<TestDatabase> _db;
    std::unique_ptr<TestServer> _server;
    std::unique_ptr<HttpClient> _client;
};

TEST_F(HttpTest, HealthAnswersOkOverOneKeptAliveConnection) {
    for (int i = 0; i < 3; ++i) {
        ClientResponse r = _client->Send("GET", "/health");
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(r.Json(), nlohmann::json({{"status", "ok"}}));
        EXPECT_EQ(*r.FindHeader("content-type"), "application/json");
    }
}

TEST_F(HttpTest, EveryErrorIsJsonWithItsStatus) {
    struct Case {
        const char* method;
        const char* target;
        int status;
    };
    // An unknown path is 404 and a known path with the wrong method is 405, but a trailing slash
    // makes the path itself malformed, hence 400.
    const Case cases[] = {
        {"GET", "/nothing-here", 404},
        {"GET", "/health/", 400},
        {"DELETE", "/health", 405},
        {"POST", "/leaderboard", 405},
        {"GET", "/v1/query", 405},
    };
    for (const Case& c : cases) {
        ClientResponse r = _client->Send(c.method, c.target);
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.target;
        nlohmann::json body = r.Json();
        EXPECT_TRUE(body.is_object() && body.contains("error") && body["error"].is_string()) << r.body;
    }
    // A 405 also has to name the method that would work.
    EXPECT_EQ(*_client->Send("DELETE", "/health").FindHeader("allow"), "GET");
}

TEST_F(HttpTest, BodiesOverSixtyFourKibAreRefusedWith413) {
    // One byte over the limit of 65,536.
    std::string big(64 * 1024 + 1, 'x');
    auto headers = AuthAs("ann");
    ClientResponse declared = _client->Send("POST", "/v1/query", big, headers);
    EXPECT_EQ(declared.status, 413);
    EXPECT_EQ(declared.Json()["error"], "request body too large");

    // Without a declared length the body is read in chunks and refused once it passes the limit.
    std::string chunked = "POST /v1/events HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Chunk sizes are hexadecimal, so 400 is 1024 bytes. 64 chunks reach the limit exactly and the
    // 65th passes it; all 80 would be 81,920 bytes.
    for (int i = 0; i < 80; ++i) chunked += "400\r\n" + std::string(1024, 'y') + "\r\n";
    chunked += "0\r\n\r\n";
    EXPECT_EQ(_client->SendRaw(chunked).status, 413);

    // Spaces after the braces keep the body valid JSON at exactly 65,536 bytes. The 400 therefore
    // comes from its content, where one byte more would give 413.
    std::string atLimit(64 * 1024, ' ');
    atLimit.replace(0, 2, "{}");
    EXPECT_EQ(_client->Send("POST", "/v1/events", atLimit).status, 400) << "a body of exactly 64 KiB is read";
    EXPECT_EQ(_client->Send("GET", "/health").status, 200);
}

TEST_F(HttpTest, PathsThatClimbOrHideBytesAreRefusedBeforeAnyHandler) {
    // Besides plain dot segments, the list has escaped dots and slashes, an empty segment, a NUL,
    // a backslash, an escape that is not hexadecimal, and %c0%ae, an overlong UTF-8 form of the
    // dot.
    const char* targets[] = {
        "/v1/documents/runner/game_data/scores/../../../etc/passwd",
        "/v1/documents/runner/game_data/scores/%2e%2e/x",
        "/v1/documents/runner/./game_data/scores",
        "/v1/documents//runner/game_data/scores",
        "/health%00",
        "/v1/documents/runner/game_data/scores%2F..%2F..",
        "/v1/documents/runner%5cgame_data",
        "/health%zz",
        "/%c0%ae%c0%ae/health",
    };
    int accepted = 0;
    for (const char* target : targets) {
        ClientResponse r = _client->Send("POST", target, "{}", AuthAs("ann"));
        EXPECT_EQ(r.status, 400) << target;
        accepted += r.status < 400;
    }
    std::cout << "climbing paths tried: " << std::size(targets) << ", accepted: " << accepted << "\n";
    EXPECT_EQ(accepted, 0);
}

TEST_F(HttpTest, LogLinesNameMethodPathStatusAndTimeButNoQueryOrToken) {
    LogCapture log;
    _client->Send("GET", "/health?code=secret-code-123&token=abc");
    _client->Send("POST", "/v1/query", "{}", {{"Authorization", "Bearer token-secret-bearer"}});
    _client->Send("GET", "/health%0Aforged%20line");
    std::string all = log.All();
    EXPECT_NE(all.find(" GET /health 200 "), std::string::npos) << all;
    EXPECT_NE(all.find(" POST /v1/query 400 "), std::string::npos) << all;
    EXPECT_EQ(all.find("secret-code-123"), std::string::npos) << all;
    EXPECT_EQ(all.find("secret-bearer"), std::string::npos) << all;
    for (const std::string& line : log.Lines()) EXPECT_EQ(line.find('\n'), std::string::npos);
    // The log escapes the percent sign of the path as it was sent, so %0A shows as %250A and
    // cannot become a line break.
    EXPECT_NE(all.find("/health%250Aforged%2520line 400"), std::string::npos) << all;
}

TEST(HttpMessageTest, DecodingAndUtf8) {
    // A plus becomes a space only when the second argument is true.
    EXPECT_EQ(PercentDecode("a%20b+c", true), "a b c");
    EXPECT_EQ(PercentDecode("a+b", false), "a+b");
    EXPECT_FALSE(PercentDecode("%4", false));
    EXPECT_FALSE(PercentDecode("%00", false));
    EXPECT_FALSE(PercentDecode("%g0", false));
    EXPECT_TRUE(IsValidUtf8("Zoë 🏃"));
    // In order: a lead byte with nothing after it, an overlong slash, a surrogate, a code point
    // above U+10FFFF, a byte UTF-8 does not use, and a stray continuation byte.
    for (const char* bad : {"\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff", "a\x80"})
        EXPECT_FALSE(IsValidUtf8(bad)) << bad;
    // Each input character is escaped once: the ampersands of the entities written for the others
    // are not escaped again.
    EXPECT_EQ(HtmlEscape("<a href=\"x\">'&'</a>"), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
}

}  // namespace
}  // namespace services::server::testing
