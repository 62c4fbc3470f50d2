// ScriptedBrowser: what a player's browser does at the sign-in pages, for scripts and tests.
//
// It speaks the pages' HTML forms as a browser would: it keeps their cookies, sends each
// form's CSRF token back, signs up when the sign-in name is unknown, signs in, allows the
// game at the consent page and follows the way back to the game's loopback address. It runs
// on the calling thread and blocks (never call it on the main thread).
//
// A scripted account's password is the TOVI_SCRIPT_PASSWORD setting of the environment, or
// DEFAULT_PASSWORD; its display name is its sign-in name.
#pragma once

#include <string>
#include <vector>

namespace services {

class ScriptedBrowser {
public:
    static constexpr const char* DEFAULT_PASSWORD = "script-player-pass";
    static std::string PasswordFromEnvironment();

    // `base`: the services' address ("http://127.0.0.1:8787").
    ScriptedBrowser(std::string base, std::string name, std::string password);
    ~ScriptedBrowser();
    ScriptedBrowser(const ScriptedBrowser&) = delete;
    ScriptedBrowser& operator=(const ScriptedBrowser&) = delete;

    // Opens `authorizeUrl` and goes all the way to the loopback address; "" on success, else
    // what stopped it.
    std::string Authorize(const std::string& authorizeUrl);
    // Signs in on the pages (signing up when missing) and asks `friendName` to be a friend
    // (or accepts their request); "" on success.
    std::string AddFriend(const std::string& friendName);

    struct Page {
        long status = 0;
        std::string body;
        std::string location;
        std::string error;  // no answer
    };

private:
    Page Fetch(const std::string& method, const std::string& url,
               const std::vector<std::pair<std::string, std::string>>& form = {});
    // Signs in on the web pages, then lands at `next` (a path); the page found there.
    std::string SignIn(const std::string& next, Page* landed);
    std::string Absolute(const std::string& location) const;

    std::string _base, _name, _password;
    void* _curl = nullptr;
    std::string _unavailable;  // why there is no HTTP client, when there is none
};

// The hidden fields of the first form in `html` whose action is `action`, unescaped.
std::vector<std::pair<std::string, std::string>> HiddenFields(const std::string& html, const std::string& action);
std::string HtmlUnescape(std::string_view text);

}  // namespace services
