#include "app/window.h"

#include <SDL.h>

#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "app/display_loss.h"
#include "app/game_host.h"
#include "engine/assets/project_settings.h"
#include "engine/core/frame_rate.h"
#include "engine/core/log.h"
#include "engine/input/gamepad.h"
#include "engine/input/input.h"
#include "engine/render/interpolation.h"
#include "engine/render/png_io.h"
#include "engine/render/renderer.h"

namespace app {

struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::unique_ptr<engine::Renderer> renderer;
    UiPass uiPass;
    std::function<void()> firstPresent;
    Uint64 lastCounter = 0;
    Uint64 deadline = 0;  // when the next frame is due, under a frame-rate target
    bool firstFrame = true;  // start-up time before it is not game time
    std::optional<int> frameRateOverride;  // --max-fps, over the game's target
    int width = 0, height = 0;
    // Game controllers, opened as SDL reports them (those already plugged in too).
    struct Pad {
        SDL_GameController* controller = nullptr;
        SDL_JoystickID id = -1;
        engine::StickDirections stick;
        float x = 0, y = 0;  // the left stick, -1..1, y up
        bool held[static_cast<int>(engine::Key::Count)] = {};  // buttons and d-pad
    };
    bool controllers = false;
    std::vector<Pad> pads;

    Pad* FindPad(SDL_JoystickID id) {
        for (Pad& p : pads)
            if (p.id == id) return &p;
        return nullptr;
    }
    void OnControllerEvent(const SDL_Event& e);
    static void QueueButton(Pad& pad, engine::Key key, bool down);
    // Lets go of everything a controller held, so nothing stays pressed after it is gone.
    static void Release(Pad& pad);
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
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    w->_impl->window = SDL_CreateWindow("ToviRunner", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!w->_impl->window) {
        error = std::string("cannot open the window: ") + SDL_GetError();
        return nullptr;
    }
    CatchDisplayLoss();
    w->_impl->context = SDL_GL_CreateContext(w->_impl->window);
    int major = 0, minor = 0;
    if (w->_impl->context) {
        SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
        SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
    }
    if (!w->_impl->context || major * 10 + minor < 33) {
        error = std::string("cannot get an OpenGL 3.3 core context (the game needs one): ") +
                (w->_impl->context ? "the driver offers only " + std::to_string(major) + "." + std::to_string(minor)
                                   : std::string(SDL_GetError()));
        return nullptr;
    }
    // Vsync where the driver allows it; the frame-rate wait covers the rest.
    SDL_GL_SetSwapInterval(1);
    std::string renderError;
    w->_impl->renderer = engine::CreateGlRenderer(renderError);
    if (!w->_impl->renderer) {
        error = "cannot start the renderer: " + renderError;
        return nullptr;
    }
    w->_impl->width = width;
    w->_impl->height = height;
    w->_impl->lastCounter = SDL_GetPerformanceCounter();
    // Controllers are optional: without them the keyboard and the mouse still play.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
        w->_impl->controllers = true;
    else
        engine::Log::Info(std::string("No game controllers: ") + SDL_GetError());
    return w;
}

Window::~Window() {
    if (_impl) {
        for (Impl::Pad& pad : _impl->pads) SDL_GameControllerClose(pad.controller);
        _impl->pads.clear();
        if (_impl->controllers) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        _impl->renderer.reset();  // its GL objects go while the context is still there
        if (_impl->context) SDL_GL_DeleteContext(_impl->context);
        if (_impl->window) SDL_DestroyWindow(_impl->window);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void Window::SetUiPass(UiPass pass) { _impl->uiPass = std::move(pass); }

void Window::OnFirstPresent(std::function<void()> presented) { _impl->firstPresent = std::move(presented); }

void Window::OverrideFrameRate(int fps) {
    _impl->frameRateOverride = fps;
    SDL_GL_SetSwapInterval(fps == 0 ? 0 : 1);
}

void Window::Draw(GameHost& host) {
    Impl& w = *_impl;
    int width = 1, height = 1;
    SDL_GL_GetDrawableSize(w.window, &width, &height);
    w.renderer->Begin(width, height);
    w.renderer->DrawScene(host.Scene());
    if (w.uiPass) w.uiPass(*w.renderer, width, height);
    w.renderer->End();
}

bool Window::Screenshot(GameHost& host, const std::string& path, std::string& error) {
    Draw(host);
    engine::RgbaPixels image;
    if (!_impl->renderer->ReadPixels(image)) {
        error = "cannot read the picture back from the window";
        return false;
    }
    return engine::WritePng(path, image, &error);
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

std::optional<engine::Key> PadKeyOf(Uint8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A: return engine::Key::PadA;
        case SDL_CONTROLLER_BUTTON_B: return engine::Key::PadB;
        case SDL_CONTROLLER_BUTTON_START: return engine::Key::PadStart;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return engine::Key::PadUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return engine::Key::PadDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return engine::Key::PadLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return engine::Key::PadRight;
        default: return std::nullopt;
    }
}

}  // namespace

void Window::Impl::QueueButton(Pad& pad, engine::Key key, bool down) {
    bool& held = pad.held[static_cast<int>(key)];
    if (held == down) return;
    held = down;
    engine::Input::QueueKey(key, down);
}

void Window::Impl::Release(Pad& pad) {
    if (auto key = pad.stick.Release()) engine::Input::QueueKey(*key, false);
    for (int i = 0; i < static_cast<int>(engine::Key::Count); ++i)
        if (pad.held[i]) QueueButton(pad, static_cast<engine::Key>(i), false);
}

void Window::Impl::OnControllerEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED: {
            SDL_GameController* controller = SDL_GameControllerOpen(e.cdevice.which);
            if (!controller) {
                engine::Log::Error(std::string("Cannot open a game controller: ") + SDL_GetError());
                break;
            }
            const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
            if (FindPad(id)) {  // reported twice (plugged in while starting): one is enough
                SDL_GameControllerClose(controller);
                break;
            }
            Pad pad;
            pad.controller = controller;
            pad.id = id;
            pads.push_back(pad);
            const char* name = SDL_GameControllerName(controller);
            engine::Log::Info(std::string("Game controller: ") + (name ? name : "(no name)"));
            break;
        }
        case SDL_CONTROLLERDEVICEREMOVED:
            for (size_t i = 0; i < pads.size(); ++i) {
                if (pads[i].id != e.cdevice.which) continue;
                Release(pads[i]);
                SDL_GameControllerClose(pads[i].controller);
                pads.erase(pads.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            Pad* pad = FindPad(e.cbutton.which);
            if (!pad) break;
            if (auto key = PadKeyOf(e.cbutton.button)) QueueButton(*pad, *key, e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            Pad* pad = FindPad(e.caxis.which);
            if (!pad) break;
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
                pad->x = engine::StickDirections::AxisFraction(e.caxis.value);
            else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
                pad->y = -engine::StickDirections::AxisFraction(e.caxis.value);
            else
                break;
            const engine::StickDirections::Change change = pad->stick.Update(pad->x, pad->y);
            if (change.released) engine::Input::QueueKey(*change.released, false);
            if (change.pressed) engine::Input::QueueKey(*change.pressed, true);
            break;
        }
        default: break;
    }
}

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
            case SDL_CONTROLLERDEVICEADDED:
            case SDL_CONTROLLERDEVICEREMOVED:
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP:
            case SDL_CONTROLLERAXISMOTION: w.OnControllerEvent(e); break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && engine::ProjectSettings::Current().pauseOnFocusLoss)
                    engine::Input::QueueFocusLost();
                break;
            default: break;
        }
    }
    Uint64 now = SDL_GetPerformanceCounter();
    double dt = static_cast<double>(now - w.lastCounter) / static_cast<double>(SDL_GetPerformanceFrequency());
    w.lastCounter = now;
    if (w.firstFrame) dt = 1.0 / 60.0;
    w.firstFrame = false;
    if (dt > 0.25) dt = 0.25;  // a stall (dragging the window) is not game time
    engine::DrawInterpolation::UseInWindow(host.Scene());
    host.Scene().Frame(dt);

    Draw(host);
    SDL_GL_SwapWindow(w.window);
    if (w.firstPresent) std::exchange(w.firstPresent, nullptr)();
    int target = w.frameRateOverride.value_or(engine::FrameRate::Target());
    if (target > 0) {
        // Waits run to a deadline that advances by whole frames, so a sleep that overshoots
        // (SDL_Delay counts in milliseconds) is taken back from the next wait instead of
        // adding up; a frame that ran late starts the count afresh.
        const Uint64 frequency = SDL_GetPerformanceFrequency();
        const Uint64 period = frequency / static_cast<Uint64>(target);
        const Uint64 after = SDL_GetPerformanceCounter();
        w.deadline = w.deadline == 0 ? now + period : w.deadline + period;
        if (after >= w.deadline + period) w.deadline = after;
        if (w.deadline > after) SDL_Delay(static_cast<Uint32>((w.deadline - after) * 1000 / frequency));
    }
    return true;
}

}  // namespace app
