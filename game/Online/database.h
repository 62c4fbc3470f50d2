// Database: where the scores live, and who the signed-in player is as the score documents
// carry them (their user id, first name and photo address).
#pragma once

#include <string>

namespace FirebaseIntegration {

class Database {
public:
    // The scores collection: collection "runner", document "game_data", sub-collection "scores".
    static constexpr const char* SCORES_PATH = "runner/game_data/scores";

    struct UserData {
        std::string Id;
        std::string Name;      // the first name (GetFirstName of the display name)
        std::string PhotoUrl;  // "" when the user has none

        // Built from the hosted authentication's current user; all empty when nobody is
        // signed in.
        static UserData CurrentUserData();
        // The text before the first space: the whole text without a space, "" when it
        // starts with a space or is empty.
        static std::string GetFirstName(const std::string& value);
    };
};

}  // namespace FirebaseIntegration
