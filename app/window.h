// The game window: SDL2 with a GL 3.3 core context, its event pump feeding the input,
// frames in real time drawn through the engine's renderer. Game controllers (SDL's game
// controller API) are opened as they are plugged in and closed as they go: their A, B,
// start and d-pad, and the left stick read as four directions, become the Pad keys.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace engine {
class Renderer;
}

namespace app {

class DriverPreload;
class GameHost;

class Window {
public:
    // Whether a display can be reached at all (X11 or Wayland), without opening one.
    static bool DisplayAvailable();

    // Opens a resizable, high-DPI window of the given size with a GL 3.3 core context;
    // nullptr with a one-line message on failure. On X11 the context comes through EGL,
    // which makes it sooner than GLX with the same driver and picture, and through GLX
    // should EGL fail. `preload` (may be null) is let go once the context is made. The
    // linked shader programs are kept in `programCache` (a file; empty: not kept), written
    // after the first frame. Frames aim at the display's refresh rate (vsync where the
    // driver allows, a timer otherwise); game controllers are started after the first
    // frame is shown. With TOVI_FRAME_STATS set (not "0"), closing it prints a JSON line of
    // its frame times (app/frame_pacer.h).
    static std::unique_ptr<Window> Open(int width, int height, std::string& error,
                                        std::unique_ptr<DriverPreload> preload = nullptr,
                                        const std::string& programCache = "");
    ~Window();

    // One real-time frame of `host`: waits for the frame's turn, pumps events into the
    // input, runs the scene's frame with the time that passed, draws and shows it.
    // False once the window was closed.
    bool Frame(GameHost& host);

    // The UI pass, drawn over the 3D scene every frame (drawable pixels width x height):
    // the UI toolkit hands its draw list to renderer.DrawUi here.
    using UiPass = std::function<void(engine::Renderer& renderer, int width, int height)>;
    void SetUiPass(UiPass pass);

    // Called once, right after the first frame is shown (start-up timing).
    void OnFirstPresent(std::function<void()> presented);

    // Draws at most `fps` frames a second whatever the display's rate; 0: no cap and no
    // vsync, as fast as the machine draws.
    void OverrideFrameRate(int fps);

    // Draws the scene as it stands and writes the picture as a PNG; false with a message.
    bool Screenshot(GameHost& host, const std::string& path, std::string& error);

private:
    Window() = default;
    void Draw(GameHost& host);
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace app
