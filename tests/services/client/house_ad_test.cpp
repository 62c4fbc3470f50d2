// The rewarded house ad takes the operator's creative from the server when there is one.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/render/png_io.h"
#include "engine/scene/scene.h"  // the service header uses scene objects it only declares
#include "engine/ui/raw_image.h"
#include "engine/ui/widgets.h"
#include "game/Managers/house_ad_service.h"
#include "game/game_types.h"
#include "services/client/fixtures.h"
#include "services_client/services_api.h"

using namespace tovi_client_testing;

TEST(HouseAdService, ShowsTheOperatorsCreativeWhenTheServerHasOneAndTheBundledOneOtherwise) {
    ToviRunner::RegisterGameTypes();
    RealServer server;
    services::HttpWorker worker;
    services::CompletionQueue queue;
    services::ServicesApi api(server.Endpoint(), worker, queue);
    HouseAdService ads(true);
    ads.Start(AdConfig{}, nullptr);
    auto fetch = [&] {
        ads.FetchServerCreative(&api);
        ASSERT_TRUE(DrainUntil(queue, [&] { return queue.Pending() == 0; }));
    };

    fetch();  // none set: 404
    EXPECT_FALSE(ads.ServerCreative().has_value());

    std::ofstream(server.Folder() + "/house-ad.json")
        << R"({"title":"Run further!","backgroundColor":"#10243a","textColor":"#eef3f8","buttonColor":"#ffd166",)"
           R"("durationSeconds":5})";
    fetch();
    ASSERT_TRUE(ads.ServerCreative().has_value());
    EXPECT_EQ(ads.ServerCreative()->Title, "Run further!");
    EXPECT_NEAR(ads.ServerCreative()->AccentColor.r, 1.0f, 1e-6);
    EXPECT_NEAR(ads.ServerCreative()->BackgroundColor.b, 0x3a / 255.0f, 1e-6);

    fetch();  // unchanged: revalidated by its ETag, still shown
    ASSERT_TRUE(ads.ServerCreative().has_value());

    server.Stop();
    fetch();  // unreachable: what was shown stays
    EXPECT_TRUE(ads.ServerCreative().has_value());

    server.Start();
    std::remove((server.Folder() + "/house-ad.json").c_str());
    fetch();
    EXPECT_FALSE(ads.ServerCreative().has_value());
    ads.FetchServerCreative(nullptr);
}

namespace {

std::string PngFile(int width, int height) {
    engine::RgbaPixels image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4, 255)};
    // A folder of this case's own: the cases run as processes of their own, side by side.
    const std::string folder = tovi_client_testing::MakeFolder();
    const std::string path = folder + "/picture.png";
    std::string error;
    EXPECT_TRUE(engine::WritePng(path, image, &error)) << error;
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    tovi_client_testing::RemoveFolder(folder);
    return bytes;
}

void WriteCreative(const std::string& folder, const std::string& title, const std::string& picture) {
    std::ofstream(folder + "/house-ad.png", std::ios::binary) << picture;
    std::ofstream(folder + "/house-ad.json")
        << R"({"title":")" << title
        << R"(","backgroundColor":"#10243a","textColor":"#eef3f8","buttonColor":"#ffd166","image":"house-ad.png",)"
           R"("durationSeconds":5})";
}

}  // namespace

TEST(HouseAdService, ThePanelShowsTheOperatorsPictureAndTheBundledSpriteWhenThePictureIsRefused) {
    ToviRunner::RegisterGameTypes();
    RealServer server;
    services::HttpWorker worker;
    services::CompletionQueue queue;
    services::ServicesApi api(server.Endpoint(), worker, queue);
    engine::Scene scene;
    HouseAdService ads(true);
    ads.Start(AdConfig{}, nullptr);
    auto fetch = [&] {
        ads.FetchServerCreative(&api);  // the picture is asked for from the creative's answer
        ASSERT_TRUE(DrainUntil(queue, [&] { return queue.Pending() == 0; }));
    };
    // What the rewarded panel shows in the creative's place: the picture's size, or the sprite.
    auto shown = [&]() -> std::string {
        ads.LoadRewardedVideo();
        ads.ShowRewardedVideo();
        HouseAdView* view = ads.ShowingView();
        if (!view) return "no panel";
        auto* picture = view->GetSceneObject().GetComponentInChildren<engine::RawImage>();
        auto* creative = scene.FindPath("HouseAdView/CreativeButton");
        auto* sprite = creative ? creative->GetComponent<engine::Image>() : nullptr;
        std::string what = picture && picture->HasPicture()
                               ? std::to_string(picture->Picture()->width) + "x" + std::to_string(picture->Picture()->height)
                               : "sprite";
        if (sprite && sprite->Enabled() == picture->HasPicture()) what += " (and the sprite drawn too?)";
        view->OnClickCloseButton();
        scene.Frame(1.0 / 60);  // the closed panel goes
        return what;
    };

    WriteCreative(server.Folder(), "Run further!", PngFile(320, 180));
    fetch();
    ASSERT_TRUE(ads.ServerCreative().has_value());
    EXPECT_EQ(shown(), "320x180");

    fetch();  // revalidated: both unchanged, the picture stays
    EXPECT_EQ(shown(), "320x180");

    // A file that only begins like a PNG: the server sends it, the game refuses it.
    WriteCreative(server.Folder(), "Broken picture", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(500, 'x'));
    fetch();
    ASSERT_TRUE(ads.ServerCreative().has_value());
    EXPECT_EQ(ads.ServerCreative()->Title, "Broken picture");
    EXPECT_EQ(shown(), "sprite");

    // Mended: the next creative's picture shows again.
    WriteCreative(server.Folder(), "Mended", PngFile(64, 64));
    fetch();
    EXPECT_EQ(shown(), "64x64");

    // The server unreachable at a refresh: what was shown stays.
    server.Stop();
    fetch();
    EXPECT_EQ(shown(), "64x64");
    ads.FetchServerCreative(nullptr);
}
