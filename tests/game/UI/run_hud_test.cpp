// The run HUD: the score and the doubled earned gold on screen, and the run's totals handed
// to the runner when the Hero dies, kept over continues.
#include <gtest/gtest.h>

#include "panels_fixture.h"

using ToviRunner::Core::RequestFailPanelInfo;

namespace {
struct Counter {
    int count = 0;
    void Count() { ++count; }
};
}  // namespace

using RunHud = PanelsFixture;

TEST_F(RunHud, CoinsCountTwiceScoreAddsUpAndBothAnswerTheRunnersRequest) {
    EnterRun();
    EXPECT_EQ(earnGold->EarnGoldAmountText()->GetText(), "0");
    EXPECT_EQ(currentScore->CurrentScoreText()->GetText(), "0");
    EXPECT_EQ(earnGold->Active(), 2);
    RequestFailPanelInfo empty;
    Runner()->RequestFailPanelInfo.Raise(empty);
    EXPECT_EQ(empty.CurrentGold, 0);
    EXPECT_EQ(empty.CurrentScore, 0);

    Counter particles;
    earnGold->PlayParticle.Add<&Counter::Count>(&particles);
    std::vector<std::string> shown;
    for (int coin = 0; coin < 5; ++coin) {
        Runner()->GoldIncrease.Raise(1);
        shown.push_back(earnGold->EarnGoldAmountText()->GetText());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"2", "4", "6", "8", "10"}));
    EXPECT_EQ(particles.count, 5) << "one particle per gold increase";
    earnGold->PlayParticle.Remove<&Counter::Count>(&particles);

    Runner()->CurrentScoreAmount.Raise(7);
    Runner()->CurrentScoreAmount.Raise(35);
    EXPECT_EQ(currentScore->CurrentScoreText()->GetText(), "42");

    RequestFailPanelInfo request;
    Runner()->RequestFailPanelInfo.Raise(request);
    EXPECT_EQ(request.CurrentGold, 10);
    EXPECT_EQ(request.CurrentScore, 42);
}

TEST_F(RunHud, ADeathShowsTheHudTotalsAndAContinueKeepsCounting) {
    StartPanelRun();
    Seconds(1);
    Runner()->GoldIncrease.Raise(3);
    EXPECT_GT(currentScore->CurrentScore(), 0) << "the runner scores by time";
    EXPECT_EQ(currentScore->CurrentScoreText()->GetText(), std::to_string(currentScore->CurrentScore()));
    Die();
    EXPECT_EQ(failPanel->EarnGoldAmount(), 6);
    EXPECT_EQ(failPanel->CurrentScore(), currentScore->CurrentScore());
    const int scoreAtFirstDeath = failPanel->CurrentScore();

    failPanel->ContinueButton();
    Seconds(3);
    ASSERT_TRUE(Model().IsRun()) << "the run goes on after a continue";
    Runner()->GoldIncrease.Raise(1);
    Die();
    EXPECT_EQ(failPanel->EarnGoldAmount(), 8) << "the whole run's gold, not since the continue";
    EXPECT_GT(failPanel->CurrentScore(), scoreAtFirstDeath);
}
