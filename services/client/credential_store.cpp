/*
 * Keeps one sign-in on disk as JSON and moves the slow writing to a background thread. New content
 * goes to a temporary file that is synced and then renamed over the real one, so a reader finds
 * the old content or the new, not a mix. The writer's callers and its thread share one slot,
 * _owed: callers overwrite it under _mutex, the thread empties it, releases the mutex and then
 * touches the disk. _changed signals both new work to the thread and finished work to Flush().
 */
#include "services_client/credential_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace services {

bool WriteFileAtomically(const std::string& path, const std::string& content, unsigned mode, std::string* error) {
    std::string temporary = path + ".tmp";
    // The message is built before the unlink, which may set errno itself.
    auto fail = [&](const std::string& what) {
        if (error) *error = what + " '" + temporary + "': " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    };
    // The temporary lies beside the target because rename() cannot cross file systems. O_TRUNC
    // drops whatever an interrupted attempt left in it.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return fail("cannot write");
    // The mode of an existing temporary file is not changed by open().
    ::fchmod(fd, mode);
    size_t written = 0;
    // write() may take less than it was offered: with 300 bytes and a first return of 200, the
    // next turn offers the 100 bytes from offset 200.
    while (written < content.size()) {
        ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return fail("cannot write");
        }
        written += static_cast<size_t>(n);
    }
    // Synced before the rename; otherwise a crash could leave the final name on content that never
    // reached the disk.
    if (::fsync(fd) != 0) {
        ::close(fd);
        return fail("cannot sync");
    }
    ::close(fd);
    if (::rename(temporary.c_str(), path.c_str()) != 0) return fail("cannot rename");
    // The rename itself reaches the disk with its folder.
    std::string folder = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
    if (folder.empty()) folder = ".";
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new content already stands under its name here, so a folder that cannot be opened does
    // not turn the result into a failure.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

std::optional<StoredCredential> CredentialStore::Load(std::string* error) const {
    std::ifstream in(_path, std::ios::binary);
    if (!in) {
        // A missing file just means nobody is signed in, so it leaves *error untouched.
        if (errno != ENOENT && error) *error = "cannot read '" + _path + "': " + std::strerror(errno);
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, bad JSON yields a discarded value; that is not an object, so field()
    // finds nothing in it.
    auto json = nlohmann::json::parse(text.str(), nullptr, false);
    auto field = [&](const char* name) -> std::optional<std::string> {
        if (!json.is_object() || !json.contains(name) || !json[name].is_string()) return std::nullopt;
        return json[name].get<std::string>();
    };
    auto refresh = field("refreshToken");
    auto user = field("userId");
    if (!refresh || refresh->empty() || !user || user->empty()) {
        if (error) *error = "'" + _path + "' is not a stored sign-in; it is left as it is and the player is signed out";
        return std::nullopt;
    }
    StoredCredential c;
    c.refreshToken = *refresh;
    c.userId = *user;
    c.displayName = field("displayName").value_or("");
    c.socialId = field("socialId").value_or("");
    c.accessToken = field("accessToken").value_or("");
    // json is known to be an object by now, since both required fields were found. A missing or
    // non-integer expiry keeps the default 0.
    if (json.contains("accessTokenExpiresAtMs") && json["accessTokenExpiresAtMs"].is_number_integer())
        c.accessTokenExpiresAtMs = json["accessTokenExpiresAtMs"].get<int64_t>();
    return c;
}

bool CredentialStore::Save(const StoredCredential& c, std::string* error) const {
    nlohmann::json json = {{"refreshToken", c.refreshToken},     {"userId", c.userId},
                           {"displayName", c.displayName},       {"socialId", c.socialId},
                           {"accessToken", c.accessToken},       {"accessTokenExpiresAtMs", c.accessTokenExpiresAtMs}};
    return WriteFileAtomically(_path, json.dump() + "\n", 0600, error);
}

bool CredentialStore::Clear(std::string* error) const {
    if (::unlink(_path.c_str()) == 0 || errno == ENOENT) return true;
    if (error) *error = "cannot remove '" + _path + "': " + std::strerror(errno);
    return false;
}

CredentialWriter::CredentialWriter(CredentialStore store, std::function<void(std::string)> report)
    : _store(std::move(store)), _report(std::move(report)) {
    _thread = std::thread([this] { Run(); });
}

CredentialWriter::~CredentialWriter() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _changed.notify_all();
    _thread.join();
}

void CredentialWriter::Save(StoredCredential credential) {
    {
        std::lock_guard lock(_mutex);
        // Replaces whatever was still owed: of two saves made during one slow write, just the
        // second is written afterwards.
        _owed = std::optional<StoredCredential>(std::move(credential));
    }
    _changed.notify_all();
}

void CredentialWriter::Clear() {
    {
        std::lock_guard lock(_mutex);
        // Fills the outer optional with an empty inner one, which Run() reads as "remove the
        // file". Assigning std::nullopt would empty the outer one instead, and nothing would
        // happen.
        _owed = std::optional<StoredCredential>();
    }
    _changed.notify_all();
}

void CredentialWriter::Flush() {
    std::unique_lock lock(_mutex);
    // _writing is needed as well, because Run() empties _owed before it starts on the disk. A
    // failed write ends the wait too.
    _changed.wait(lock, [&] { return !_owed && !_writing; });
}

void CredentialWriter::Run() {
    std::unique_lock lock(_mutex);
    while (true) {
        _changed.wait(lock, [&] { return _owed || _stopping; });
        // _owed is tested before _stopping counts, so work recorded before the destructor ran is
        // still written.
        if (!_owed) return;  // stopping, nothing owed
        std::optional<StoredCredential> next = std::move(*_owed);
        _owed.reset();
        _writing = true;
        // Released during the disk work so that Save() and Clear() do not wait for a sync.
        lock.unlock();
        std::string error;
        bool ok = next ? _store.Save(*next, &error) : _store.Clear(&error);
        // Runs without the lock, so the report may call Save() or Clear(). It must not call
        // Flush(): _writing stays true until it returns.
        if (!ok && _report) _report(error);
        lock.lock();
        _writing = false;
        _changed.notify_all();
    }
}

}  // namespace services
