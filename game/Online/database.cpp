/*
 * Copies the backend's current user into the plain strings that score documents are written with,
 * cutting the display name down to its first word.
 */
#include "game/Online/database.h"

#include "game/Online/online_backend.h"

namespace FirebaseIntegration {

Database::UserData Database::UserData::CurrentUserData() {
    UserData data;
    if (const OnlineUser* user = Online::Get().CurrentUser()) {
        data.Id = user->UserId;
        data.Name = GetFirstName(user->DisplayName);
        data.PhotoUrl = user->PhotoUrl;
    }
    return data;
}

std::string Database::UserData::GetFirstName(const std::string& value) {
    return value.substr(0, value.find(' '));
}

}  // namespace FirebaseIntegration
