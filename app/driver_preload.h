// The GL driver loaded ahead of the window. Loading it (Mesa: its libraries and LLVM's,
// relocated and started) is the longest step of opening a window, and it does not need the
// window: a thread does it over a display connection of its own while SDL starts its video
// system, so the window's own context finds the libraries loaded. Through EGL, the path
// the window takes (app/window.cpp); any other path loads the same driver.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace app {

class DriverPreload {
public:
    // Starts the thread; nullptr without an X display (DISPLAY unset) to load it for.
    static std::unique_ptr<DriverPreload> Start();
    // Waits for the thread, letting go of the driver if Release was not called.
    ~DriverPreload();
    DriverPreload(const DriverPreload&) = delete;
    DriverPreload& operator=(const DriverPreload&) = delete;

    // The window's context is made and holds the driver: the thread closes its own
    // connection (earlier, the driver would be unloaded with it) and ends.
    void Release();

private:
    DriverPreload();
    void Run();

    std::mutex _lock;
    std::condition_variable _released;
    bool _release = false;
    std::thread _thread;  // last: started once the rest is made
};

}  // namespace app
