#include "app/driver_preload.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with names above.
#include <X11/Xlib.h>

namespace app {

namespace {

// EGL is reached through its loader at run time, as SDL reaches it: the game links no GL
// library of its own, so a headless start loads none.
using EglDisplay = void*;
using EglInt = int32_t;
using EglBoolean = unsigned;
constexpr unsigned EGL_PLATFORM_X11 = 0x31D5;  // EGL_PLATFORM_X11_KHR
using GetPlatformDisplayFn = EglDisplay (*)(unsigned platform, void* nativeDisplay, const intptr_t* attributes);
using GetDisplayFn = EglDisplay (*)(void* nativeDisplay);
using InitializeFn = EglBoolean (*)(EglDisplay display, EglInt* major, EglInt* minor);
using TerminateFn = EglBoolean (*)(EglDisplay display);
using ReleaseThreadFn = EglBoolean (*)();

template <typename Fn>
Fn Symbol(void* library, const char* name) {
    return reinterpret_cast<Fn>(dlsym(library, name));
}

}  // namespace

std::unique_ptr<DriverPreload> DriverPreload::Start() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return nullptr;
    // Two threads are about to use Xlib (this one's connection and SDL's); recent Xlib turns
    // its locks on by itself, older Xlib needs this before any other call.
    XInitThreads();
    return std::unique_ptr<DriverPreload>(new DriverPreload());
}

DriverPreload::DriverPreload() : _thread([this] { Run(); }) {}

DriverPreload::~DriverPreload() {
    Release();
    _thread.join();
}

void DriverPreload::Release() {
    {
        std::lock_guard<std::mutex> hold(_lock);
        _release = true;
    }
    _released.notify_one();
}

void DriverPreload::Run() {
    void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!egl) return;
    auto getPlatformDisplay = Symbol<GetPlatformDisplayFn>(egl, "eglGetPlatformDisplay");
    auto getDisplay = Symbol<GetDisplayFn>(egl, "eglGetDisplay");
    auto initialize = Symbol<InitializeFn>(egl, "eglInitialize");
    auto terminate = Symbol<TerminateFn>(egl, "eglTerminate");
    auto releaseThread = Symbol<ReleaseThreadFn>(egl, "eglReleaseThread");
    Display* x = (initialize && terminate) ? XOpenDisplay(nullptr) : nullptr;
    if (x) {
        EglDisplay display = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_X11, x, nullptr)
                             : getDisplay       ? getDisplay(x)
                                                : nullptr;
        EglInt major = 0, minor = 0;
        const bool loaded = display && initialize(display, &major, &minor);
        {
            std::unique_lock<std::mutex> hold(_lock);
            _released.wait(hold, [this] { return _release; });
        }
        if (loaded) terminate(display);
        if (releaseThread) releaseThread();
        XCloseDisplay(x);
    }
    dlclose(egl);
}

}  // namespace app
