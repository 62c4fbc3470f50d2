/*
 * Hands an address to the installed opener if there is one, otherwise to SDL when its video is
 * running, and otherwise only logs it. The text helpers beside it share no state with that path.
 */
#include "engine/core/url.h"

#include <SDL.h>

#include <cctype>

#include "engine/core/log.h"

namespace engine::Url {

namespace {
Opener& CurrentOpener() {
    // Built on first use, so SetOpener works even during static initialisation.
    static Opener opener;
    return opener;
}
}  // namespace

void SetOpener(Opener opener) { CurrentOpener() = std::move(opener); }

bool Open(const std::string& url) {
    if (url.empty()) {
        Log::Error("Open address: no address given");
        return false;
    }
    if (const Opener& opener = CurrentOpener()) {
        Log::Info("Open address " + url);
        return opener(url);
    }
    // Still reports success, so callers in a headless run take the same path as with a window.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        Log::Info("Open address " + url + " (no window: not opened)");
        return true;
    }
    Log::Info("Open address " + url);
    if (SDL_OpenURL(url.c_str()) != 0) {
        Log::Error("Open address " + url + " failed: " + SDL_GetError());
        return false;
    }
    return true;
}

// Scans up to the first colon: "a/b:c" is rejected at the slash, and text with no colon falls out
// of the loop as false.
bool HasScheme(std::string_view text) {
    // RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (size_t i = 1; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ':') return true;
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

std::string FileUrl(std::string_view absolutePath) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (char ch : absolutePath) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            url += ch;
        } else {
            // Works byte by byte, high half first: a space (0x20) becomes %20.
            url += '%';
            url += HEX[c >> 4];
            url += HEX[c & 15];
        }
    }
    return url;
}

}  // namespace engine::Url
