// The online code against the fake backend: installed for the test, with the log captured.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "../game_fixture.h"
#include "engine/core/log.h"
#include "fake_online_backend.h"
#include "game/Online/leaderboard.h"

class OnlineFixture : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        FirebaseIntegration::Online::Install(&backend);
        engine::Log::StartCapture();
    }
    void TearDown() override {
        engine::Log::StopCapture();
        FirebaseIntegration::Online::Install(nullptr);
        GameFixture::TearDown();
    }

    bool Logged(const std::string& line) const {
        const auto& lines = engine::Log::Captured();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The lines logged since the capture began, from `from` on.
    std::vector<std::string> LinesFrom(size_t from) const {
        const auto& lines = engine::Log::Captured();
        return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())), lines.end()};
    }

    // A table of `count` other players scoring 1000, 990, ... with the player placed at
    // `place` (1-based, its score between its neighbours'); place 0: the player has no document.
    void Table(int count, int place, const std::string& playerId = "u-player") {
        int other = 0;
        for (int p = 1; p <= count; ++p) {
            const int64_t score = 1000 - 10 * (p - 1);
            if (p == place) {
                backend.AddDocument(playerId, score, "Ada", "fb-player");
                continue;
            }
            const std::string n = std::to_string(++other);
            backend.AddDocument("u" + n, score, "P" + n, "fb" + n);
        }
    }

    FakeOnlineBackend backend;
};
