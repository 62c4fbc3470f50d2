// The rewarded house ad takes the operator's creative from the server when there is one.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/scene/scene.h"  // the service header uses scene objects it only declares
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
