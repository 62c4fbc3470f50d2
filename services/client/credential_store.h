// The stored sign-in of the player: what lets a later launch count as signed in without a
// new login. One JSON file in the data folder, mode 0600, replaced atomically (written
// beside, synced, renamed), never logged.
//
//   {"refreshToken": "...", "userId": "...", "displayName": "...", "socialId": "...",
//    "accessToken": "...", "accessTokenExpiresAtMs": 0}
//
// The social id and the access token come from the social login; the access token only
// lasts an hour, the social id for good (it is what the scores documents carry).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace services {

struct StoredCredential {
    std::string refreshToken;
    std::string userId;
    std::string displayName;
    std::string socialId;
    std::string accessToken;
    int64_t accessTokenExpiresAtMs = 0;
};

class CredentialStore {
public:
    static constexpr const char* FILE_NAME = "online-credential.json";

    explicit CredentialStore(std::string folder) : _path(std::move(folder) + "/" + FILE_NAME) {}
    const std::string& Path() const { return _path; }

    // nullopt when there is none; a file that cannot be read or is not a credential gives
    // nullopt with why in *error and is left as it is.
    std::optional<StoredCredential> Load(std::string* error) const;
    bool Save(const StoredCredential& credential, std::string* error) const;
    // Removes the file; true when it is gone.
    bool Clear(std::string* error) const;

private:
    std::string _path;
};

// Writes the stored sign-in off the main thread: Save() and Clear() only record what the file
// should become; a thread of its own writes the latest of it. Destruction writes what is
// still owed first, so a sign-out just before quitting stays signed out. Failures are handed
// to `report` on the writer's thread.
class CredentialWriter {
public:
    CredentialWriter(CredentialStore store, std::function<void(std::string error)> report);
    ~CredentialWriter();
    CredentialWriter(const CredentialWriter&) = delete;
    CredentialWriter& operator=(const CredentialWriter&) = delete;

    void Save(StoredCredential credential);
    void Clear();
    // Waits until what was asked so far is on disk (tests, and never the frame).
    void Flush();

private:
    void Run();

    CredentialStore _store;
    std::function<void(std::string)> _report;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::optional<std::optional<StoredCredential>> _owed;  // a credential to save, or nullopt to clear
    bool _writing = false;
    bool _stopping = false;
    std::thread _thread;
};

// Writes `content` to `path` through a synced temporary file and a rename, with `mode`.
bool WriteFileAtomically(const std::string& path, const std::string& content, unsigned mode, std::string* error);

}  // namespace services
