#include "app/display_loss.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/log.h"

// Last: Xlib's macros (None, Bool, Status, ...) would clash with names above.
#include <X11/Xlib.h>

namespace app {

namespace {

int OnDisplayLost(Display*) {
    const char* name = std::getenv("DISPLAY");
    const std::string line = std::string("display lost: the connection to the X server ") + (name ? name : "") +
                             " broke; the game stops";
    // The log file gets the line too; stderr gets it once, as the program's own last words.
    engine::Log::SetQuiet(true);
    engine::Log::Error(line);
    std::fprintf(stderr, "tovirunner: %s\n", line.c_str());
    // Not exit(): handlers run at exit would talk to the dead connection again. Xlib must
    // not get control back either: it would print its message and exit on its own.
    _exit(1);
}

}  // namespace

void CatchDisplayLoss() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) XSetIOErrorHandler(OnDisplayLost);
}

}  // namespace app
