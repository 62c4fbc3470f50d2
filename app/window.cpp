#include "app/window.h"

#include <SDL.h>

#include <cstdlib>

#include "app/game_host.h"
#include "engine/core/frame_rate.h"
#include "engine/input/input.h"

namespace app {

struct Window::Impl {
    SDL_Window* window = nullptr;
    Uint64 lastCounter = 0;
    bool firstFrame = true;  // start-up time before it is not game time
    int width = 0, height = 0;
};

bool Window::DisplayAvailable() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

std::unique_ptr<Window> Window::Open(int width, int height, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot start the video system: ") + SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<Window> w(new Window());
    w->_impl = std::make_unique<Impl>();
    w->_impl->window = SDL_CreateWindow("ToviRunner", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!w->_impl->window) {
        error = std::string("cannot open the window: ") + SDL_GetError();
        return nullptr;
    }
    w->_impl->width = width;
    w->_impl->height = height;
    w->_impl->lastCounter = SDL_GetPerformanceCounter();
    return w;
}

Window::~Window() {
    if (_impl && _impl->window) SDL_DestroyWindow(_impl->window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

namespace {
std::optional<engine::Key> KeyOf(SDL_Keycode code) {
    switch (code) {
        case SDLK_SPACE: return engine::Key::Space;
        case SDLK_ESCAPE: return engine::Key::Escape;
        case SDLK_RETURN: return engine::Key::Return;
        case SDLK_LEFT: return engine::Key::Left;
        case SDLK_RIGHT: return engine::Key::Right;
        case SDLK_UP: return engine::Key::Up;
        case SDLK_DOWN: return engine::Key::Down;
        case SDLK_w: return engine::Key::W;
        case SDLK_a: return engine::Key::A;
        case SDLK_s: return engine::Key::S;
        case SDLK_d: return engine::Key::D;
        case SDLK_p: return engine::Key::P;
        default: return std::nullopt;
    }
}
}  // namespace

bool Window::Frame(GameHost& host) {
    Impl& w = *_impl;
    SDL_Event e;
    // Window pixels map onto the game's screen size, bottom-left origin.
    engine::Vec2 screen = engine::Input::ScreenSize();
    auto toScreen = [&](int x, int y) {
        int ww = 1, wh = 1;
        SDL_GetWindowSize(w.window, &ww, &wh);
        return engine::Vec2{x * screen.x / static_cast<float>(ww), (wh - y) * screen.y / static_cast<float>(wh)};
    };
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: return false;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (e.key.repeat) break;
                if (auto key = KeyOf(e.key.keysym.sym)) engine::Input::QueueKey(*key, e.type == SDL_KEYDOWN);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT)
                    engine::Input::QueuePointer(e.type == SDL_MOUSEBUTTONDOWN, toScreen(e.button.x, e.button.y));
                break;
            case SDL_MOUSEMOTION: engine::Input::QueuePointerMove(toScreen(e.motion.x, e.motion.y)); break;
            default: break;
        }
    }
    Uint64 now = SDL_GetPerformanceCounter();
    double dt = static_cast<double>(now - w.lastCounter) / static_cast<double>(SDL_GetPerformanceFrequency());
    w.lastCounter = now;
    if (w.firstFrame) dt = 1.0 / 60.0;
    w.firstFrame = false;
    if (dt > 0.25) dt = 0.25;  // a stall (dragging the window) is not game time
    host.Scene().Frame(dt);

    // Until the renderer draws the scene, the window shows the sky it will be drawn on.
    if (SDL_Surface* surface = SDL_GetWindowSurface(w.window)) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x8f, 0xd3, 0xff));
        SDL_UpdateWindowSurface(w.window);
    }
    int target = engine::FrameRate::Target();
    if (target > 0) {
        double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / static_cast<double>(SDL_GetPerformanceFrequency());
        double wait = 1.0 / target - spent;
        if (wait > 0) SDL_Delay(static_cast<Uint32>(wait * 1000.0));
    }
    return true;
}

}  // namespace app
