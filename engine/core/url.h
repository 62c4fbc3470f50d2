// Opening an address in the system's browser, or in the app that owns its scheme.
//
// With a window (SDL's video running) the address goes to SDL_OpenURL; without one (headless
// runs, tests) nothing is opened. Either way the address is logged, one line, so a player's
// log and a scenario script both show what was asked for. A test can take the addresses
// instead with SetOpener.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine::Url {

// Receives every opened address instead of the system (tests); an empty opener restores
// the default.
using Opener = std::function<bool(const std::string& url)>;
void SetOpener(Opener opener);

// Opens `url`; false when it could not be handed on (empty, or the system refused it; the
// reason is logged). Not for per-frame code: it logs.
bool Open(const std::string& url);

// True when `text` starts with a scheme ("https:", "file:", "market:"), so it is an address
// and not a file path.
bool HasScheme(std::string_view text);

// The file:// address of an absolute path, with every byte outside the unreserved set and
// "/" percent-encoded ("/a b.html" -> "file:///a%20b.html").
std::string FileUrl(std::string_view absolutePath);

}  // namespace engine::Url
