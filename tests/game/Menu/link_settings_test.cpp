// The menu's addresses: the deployment settings asset is read strictly, and an entry opens as
// the address it names or as the file:// address of a document under the assets folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/assets/resources.h"
#include "engine/core/url.h"
#include "game/Environment/link_settings.h"
#include "menu_fixture.h"

using ToviRunner::Environment::LinkSettings;
using ToviRunner::Environment::LinkSettingsFromJson;
using ToviRunner::Environment::ResolveLink;

TEST(LinkSettingsRead, BadEntriesAreRefusedNamingTheMember) {
    struct Case {
        const char* json;
        const char* mentions;
    };
    // In order: a missing member, an empty one, a number in place of text, a path climbing out of
    // its folder, a control character, an unknown member and another asset's type. The raw string
    // keeps \n as two characters, and the JSON parser turns them into a real line break.
    const Case cases[] = {
        {R"({"PrivacyPolicyUrl":"a.html","PersonalDataNoticeUrl":"b.html"})", "StorePageUrl"},
        {R"({"PrivacyPolicyUrl":"","PersonalDataNoticeUrl":"b.html","StorePageUrl":"c"})", "PrivacyPolicyUrl"},
        {R"({"PrivacyPolicyUrl":"a.html","PersonalDataNoticeUrl":3,"StorePageUrl":"c"})", "PersonalDataNoticeUrl"},
        {R"({"PrivacyPolicyUrl":"a.html","PersonalDataNoticeUrl":"b.html","StorePageUrl":"../../etc/passwd"})", ".."},
        {R"({"PrivacyPolicyUrl":"a\nb","PersonalDataNoticeUrl":"b.html","StorePageUrl":"c"})", "control"},
        {R"({"PrivacyPolicyUrl":"a","PersonalDataNoticeUrl":"b","StorePageUrl":"c","Extra":1})", "Extra"},
        {R"({"type":"AdSettings","PrivacyPolicyUrl":"a","PersonalDataNoticeUrl":"b","StorePageUrl":"c"})", "type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        LinkSettings out;
        // Filled beforehand, so that the check below can tell a cleared result from one that was
        // left untouched.
        out.StorePageUrl = "left over";
        std::string error;
        EXPECT_FALSE(LinkSettingsFromJson(nlohmann::ordered_json::parse(c.json), out, &error));
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        EXPECT_TRUE(out.StorePageUrl.empty()) << "nothing half-read is kept";
    }
    LinkSettings out;
    EXPECT_TRUE(LinkSettingsFromJson(
        nlohmann::ordered_json::parse(
            R"({"type":"LinkSettings","PrivacyPolicyUrl":"https://example.org/p.pdf","PersonalDataNoticeUrl":"/srv/n.pdf","StorePageUrl":"market://details?id=x..y"})"),
        out, nullptr));
    EXPECT_EQ(out.StorePageUrl, "market://details?id=x..y") << "'..' inside an address is no path";
}

TEST(LinkSettingsRead, EntriesResolveToAddresses) {
    // The assets root is shared by the whole process, so it is put back for the tests that load
    // real assets.
    const std::string saved = engine::Resources::Root();
    engine::Resources::SetRoot("/opt/game dir/assets");
    EXPECT_EQ(ResolveLink("https://example.org/privacy.pdf"), "https://example.org/privacy.pdf");
    EXPECT_EQ(ResolveLink("market://details?id=org.example"), "market://details?id=org.example");
    // A relative entry is joined to the root, and the space in "game dir" becomes %20.
    EXPECT_EQ(ResolveLink("Documents/privacy-policy.html"), "file:///opt/game%20dir/assets/Documents/privacy-policy.html");
    // An absolute path ignores the root. An unescaped # would begin a fragment and cut the file
    // name short, so it becomes %23.
    EXPECT_EQ(ResolveLink("/srv/docs/notice #1.pdf"), "file:///srv/docs/notice%20%231.pdf");
    EXPECT_EQ(ResolveLink(""), "");
    engine::Resources::SetRoot(saved);
    // A scheme starts with a letter and ends at the first colon with no slash before it. Here a
    // slash comes first, and in the next line a digit leads.
    EXPECT_FALSE(engine::Url::HasScheme("Documents/a:b.html"));
    EXPECT_FALSE(engine::Url::HasScheme("1http://x"));
}

TEST_F(MenuFixture, TheShippedLinkSettingsNameDocumentsThatShip) {
    auto settings = engine::Resources::Load<LinkSettings>(LinkSettings::PATH);
    ASSERT_TRUE(settings);
    for (const std::string* entry : {&settings->PrivacyPolicyUrl, &settings->PersonalDataNoticeUrl, &settings->StorePageUrl}) {
        SCOPED_TRACE(*entry);
        // This has to stop the test, since looking for a web address under the assets folder would
        // tell nothing.
        ASSERT_FALSE(engine::Url::HasScheme(*entry)) << "the defaults work offline";
        // Joining with an absolute path would drop the root, so the entries are expected to be
        // relative to the assets folder.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(engine::Resources::Root()) / *entry));
    }
}
