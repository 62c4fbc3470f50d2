#pragma once

namespace app {

// The whole program: parses the command line, starts the game headless or in a window,
// runs the script or the frames asked for, and returns the exit status
// (0 done, 1 the game could not start, 2 a bad command line or script).
int Main(int argc, char** argv);

}  // namespace app
