#include "app/window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "app/display_loss.h"
#include "app/driver_preload.h"
#include "app/frame_pacer.h"
#include "app/game_host.h"
#include "engine/assets/project_settings.h"
#include "engine/audio/sdl_audio_device.h"
#include "engine/core/frame_rate.h"
#include "engine/core/log.h"
#include "engine/input/gamepad.h"
#include "engine/input/input.h"
#include "engine/render/gl_program.h"
#include "engine/render/interpolation.h"
#include "engine/render/png_io.h"
#include "engine/render/renderer.h"

namespace app {

struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::unique_ptr<DriverPreload> preload;  // let go once the context is made
    std::unique_ptr<engine::ProgramCache> programs;  // written after the first frame
    std::unique_ptr<engine::Renderer> renderer;
    UiPass uiPass;
    std::function<void()> firstPresent;
    FramePacer pacer;
    int64_t nextStart = 0;  // when the next frame may begin (steady clock, nanoseconds)
    bool firstFrame = true;  // start-up time before it is not game time
    bool drawn = false;  // a frame was drawn, so the UI's textures are uploaded
    std::optional<int> frameRateOverride;  // --max-fps, over the display's rate
    int displayHz = 0;  // the refresh rate of the window's display; 0: unknown
    bool swapInterval = false;  // vsync is set on the context
    // The rate last handed to the pacer, so a change is noticed and a pacer that found
    // the swaps not waiting keeps its own timer.
    int pacedFps = -1;
    bool pacedBySwap = false;
    bool printFrameTimes = false;  // TOVI_FRAME_STATS: the frame-time summary at exit
    // The scene the previous frame began with and its frame count then.
    const engine::Scene* lastScene = nullptr;
    uint64_t lastSceneFrame = 0;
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
    bool controllersPending = true;  // started after the first frame is shown
    bool video = false;  // the video system is started (OpenSurface)
    std::vector<Pad> pads;

    // The window and its context, through EGL or GLX on X11 (elsewhere `egl` changes
    // nothing); false with why, and then nothing is left open. `x11`: the video system came
    // up on X11, where the other path may still work.
    bool OpenSurface(int width, int height, bool egl, bool& x11, std::string& error);
    // Game controllers, once SDL may be started from this thread (SdlSubsystemLock).
    void StartControllers();

    Pad* FindPad(SDL_JoystickID id) {
        for (Pad& p : pads)
            if (p.id == id) return &p;
        return nullptr;
    }
    void OnControllerEvent(const SDL_Event& e);
    // Picks the frame rate (--max-fps, the display's, the game's) and whether vsync paces it.
    void ApplyFrameRate();
    static void QueueButton(Pad& pad, engine::Key key, bool down);
    // Lets go of everything a controller held, so nothing stays pressed after it is gone.
    static void Release(Pad& pad);
};

namespace {

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Sleeps to a little before `deadline`, then yields until it: a sleep may wake late by
// a millisecond or more on a busy machine, the short spin does not.
void WaitUntil(int64_t deadline) {
    constexpr int64_t SPIN = 2'000'000;
    for (;;) {
        const int64_t left = deadline - Now();
        if (left <= 0) return;
        if (left > SPIN)
            std::this_thread::sleep_for(std::chrono::nanoseconds(left - SPIN));
        else
            std::this_thread::yield();
    }
}

int DisplayRate(SDL_Window* window) {
    SDL_DisplayMode mode;
    const int index = SDL_GetWindowDisplayIndex(window);
    if (index < 0 || SDL_GetCurrentDisplayMode(index, &mode) != 0) return 0;
    return mode.refresh_rate;  // 0 when the display does not say
}

}  // namespace

void Window::Impl::ApplyFrameRate() {
    const int fps = ChooseFrameRate(frameRateOverride, displayHz, engine::FrameRate::Target());
    // Vsync paces only a rate the display runs at; any other rate is the timer's, unsynced.
    const bool bySwap = fps > 0 && fps == displayHz;
    if (fps == pacedFps && bySwap == pacedBySwap) return;
    pacedFps = fps;
    pacedBySwap = bySwap;
    if (bySwap != swapInterval) {
        if (SDL_GL_SetSwapInterval(bySwap ? 1 : 0) == 0)
            swapInterval = bySwap;
        else if (bySwap)
            engine::Log::Info(std::string("No vsync, frames paced by a timer: ") + SDL_GetError());
    }
    pacer.SetRate(fps, bySwap && swapInterval);
}

bool Window::DisplayAvailable() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

bool Window::Impl::OpenSurface(int width, int height, bool egl, bool& x11, std::string& error) {
    // Set over whatever the environment says only when falling back to GLX: an operator's
    // SDL_VIDEO_X11_FORCE_EGL otherwise decides.
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_X11_FORCE_EGL, egl ? "1" : "0", egl ? SDL_HINT_NORMAL : SDL_HINT_OVERRIDE);
    x11 = false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot start the video system: ") + SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    x11 = driver && std::strcmp(driver, "x11") == 0;
    auto fail = [&](std::string why) {
        error = std::move(why);
        if (context) SDL_GL_DeleteContext(std::exchange(context, nullptr));
        if (window) SDL_DestroyWindow(std::exchange(window, nullptr));
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    };
    // Set after the video system starts, which resets them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    window = SDL_CreateWindow("ToviRunner", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) return fail(std::string("cannot open the window: ") + SDL_GetError());
    context = SDL_GL_CreateContext(window);
    int major = 0, minor = 0;
    if (context) {
        SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
        SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
    }
    if (!context || major * 10 + minor < 33)
        return fail(std::string("cannot get an OpenGL 3.3 core context (the game needs one): ") +
                    (context ? "the driver offers only " + std::to_string(major) + "." + std::to_string(minor)
                             : std::string(SDL_GetError())));
    video = true;
    return true;
}

void Window::Impl::StartControllers() {
    std::unique_lock<std::mutex> starting(engine::SdlSubsystemLock(), std::try_to_lock);
    if (!starting.owns_lock()) return;  // the sound output is starting SDL's audio: next frame
    controllersPending = false;
    // Controllers are optional: without them the keyboard and the mouse still play.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
        controllers = true;
    else
        engine::Log::Info(std::string("No game controllers: ") + SDL_GetError());
}

std::unique_ptr<Window> Window::Open(int width, int height, std::string& error, std::unique_ptr<DriverPreload> preload,
                                     const std::string& programCache) {
    std::unique_ptr<Window> w(new Window());
    w->_impl = std::make_unique<Impl>();
    Impl& impl = *w->_impl;
    // EGL first: with the same driver it makes the context sooner than GLX (Mesa: by a
    // fifth of the whole start). GLX, SDL's own choice, where EGL cannot make the window.
    bool x11 = false;
    if (!impl.OpenSurface(width, height, true, x11, error)) {
        if (!x11) return nullptr;
        const std::string throughEgl = error;
        bool stillX11 = false;
        if (!impl.OpenSurface(width, height, false, stillX11, error)) {
            error += " (through EGL too: " + throughEgl + ")";
            return nullptr;
        }
        engine::Log::Info("Window: through GLX, EGL could not make it: " + throughEgl);
    }
    if (preload) preload->Release();
    impl.preload = std::move(preload);  // its thread ends on its own; joined with the window
    CatchDisplayLoss();
    // Vsync where the driver allows it and the display's rate is the target; the pacer's
    // timer covers the rest.
    impl.displayHz = DisplayRate(impl.window);
    impl.ApplyFrameRate();
    const char* stats = std::getenv("TOVI_FRAME_STATS");
    impl.printFrameTimes = stats && *stats && std::strcmp(stats, "0") != 0;
    if (!programCache.empty()) {
        impl.programs = std::make_unique<engine::ProgramCache>(programCache);
        impl.programs->Attach();
    }
    std::string renderError;
    impl.renderer = engine::CreateGlRenderer(renderError);
    if (!impl.renderer) {
        error = "cannot start the renderer: " + renderError;
        return nullptr;
    }
    impl.width = width;
    impl.height = height;
    return w;
}

Window::~Window() {
    if (_impl) {
        if (_impl->printFrameTimes) std::cout << _impl->pacer.SummaryJson() << '\n' << std::flush;
        for (Impl::Pad& pad : _impl->pads) SDL_GameControllerClose(pad.controller);
        _impl->pads.clear();
        if (_impl->controllers) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        if (_impl->programs && _impl->context) {
            std::string cacheError;  // no frame was shown: the programs are kept now
            if (!_impl->programs->Store(&cacheError)) engine::Log::Error("Shader cache: " + cacheError);
        }
        _impl->programs.reset();
        _impl->renderer.reset();  // its GL objects go while the context is still there
        if (_impl->context) SDL_GL_DeleteContext(_impl->context);
        if (_impl->window) SDL_DestroyWindow(_impl->window);
        if (_impl->video) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
}

void Window::SetUiPass(UiPass pass) { _impl->uiPass = std::move(pass); }

void Window::OnFirstPresent(std::function<void()> presented) { _impl->firstPresent = std::move(presented); }

void Window::OverrideFrameRate(int fps) {
    _impl->frameRateOverride = fps;
    _impl->ApplyFrameRate();
}

void Window::Draw(GameHost& host) {
    Impl& w = *_impl;
    int width = 1, height = 1;
    SDL_GL_GetDrawableSize(w.window, &width, &height);
    w.renderer->Begin(width, height);
    w.renderer->DrawScene(host.Scene());
    // The first UI pass uploads the UI's textures, which takes a software rasteriser tens of
    // milliseconds: the scene is handed over first, to be rasterised meanwhile.
    if (!w.drawn) glFlush();
    w.drawn = true;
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
    // The wait for this frame's turn comes first, so the events read below are as fresh as
    // the frame allows.
    WaitUntil(w.nextStart);
    const int64_t begin = Now();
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
                else if (e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED)
                    w.displayHz = DisplayRate(w.window);
                break;
            case SDL_DISPLAYEVENT: w.displayHz = DisplayRate(w.window); break;
            default: break;
        }
    }
    w.ApplyFrameRate();  // the game may have set its target, the window changed display
    // A scene's first frame (its starts, the window's first shaders and textures) and a
    // state switch, which replaces the scene during a frame, are loads, not paced frames.
    // (A new scene may take the old one's address, but it counts its frames afresh.)
    const uint64_t sceneFrame = host.Scene().GetClock().frameCount;
    const bool loaded = w.lastScene && (w.lastSceneFrame == 0 || w.lastScene != &host.Scene() ||
                                        sceneFrame != w.lastSceneFrame + 1);
    w.lastScene = &host.Scene();
    w.lastSceneFrame = sceneFrame;
    double dt = static_cast<double>(w.pacer.Begin(begin, loaded)) / static_cast<double>(FramePacer::SECOND);
    if (w.firstFrame) dt = 1.0 / 60.0;
    w.firstFrame = false;
    if (dt > 0.25) dt = 0.25;  // a stall (dragging the window) is not game time
    engine::DrawInterpolation::UseInWindow(host.Scene());
    host.Scene().Frame(dt);

    Draw(host);
    SDL_GL_SwapWindow(w.window);
    if (w.firstPresent) std::exchange(w.firstPresent, nullptr)();
    if (w.controllersPending) {
        // What can wait for the first frame: the programs' file, then the controllers.
        if (w.programs) {
            std::string cacheError;
            if (!w.programs->Store(&cacheError)) engine::Log::Error("Shader cache: " + cacheError);
        }
        w.StartControllers();
    }
    w.nextStart = w.pacer.End(Now());
    return true;
}

}  // namespace app
