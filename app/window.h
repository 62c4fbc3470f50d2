// The game window: SDL2, its event pump feeding the input, frames in real time.
#pragma once

#include <memory>
#include <string>

namespace app {

class GameHost;

class Window {
public:
    // Whether a display can be reached at all (X11 or Wayland), without opening one.
    static bool DisplayAvailable();

    // Opens a window of the given size; nullptr with a message on failure.
    static std::unique_ptr<Window> Open(int width, int height, std::string& error);
    ~Window();

    // One real-time frame of `host`: pumps events into the input, runs the scene's frame
    // with the time that passed, shows it and waits out the target frame rate. False once
    // the window was closed.
    bool Frame(GameHost& host);

private:
    Window() = default;
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace app
