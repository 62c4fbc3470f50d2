// When the display goes away under the window.
//
// On X11 a lost connection to the server (the server stopped, the connection cut) is fatal
// inside Xlib, which prints its own message and exits. The game says it instead, in one line
// on stderr and in the log, and exits with status 1, as for a display that was never there.
// Every store write is already on disk when it returns, so nothing is left to save.
#pragma once

namespace app {

// Takes over Xlib's handler when SDL drives the window through X11; does nothing on other
// video drivers. Call once SDL's video system has started.
void CatchDisplayLoss();

}  // namespace app
