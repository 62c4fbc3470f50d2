/*
 * Loads libcurl at run time and hands out a table of its functions. The first call of Curl() opens
 * the library, resolves each name, runs the global initialisation and stores the outcome; later
 * calls just read it. A failure is stored the same way, so it is not tried again and gives the
 * same message each time.
 */
#include "services_client/curl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace services {

namespace {

struct Loaded {
    CurlLibrary library{};
    bool ok = false;
    std::string error;
};

// F is deduced from the table's field, so the symbol is cast to exactly the type it will be called
// through; a wrong declaration there would not be noticed here.
template <class F>
bool Resolve(void* handle, const char* name, F& into, std::string& error) {
    void* symbol = dlsym(handle, name);
    if (!symbol) {
        error = std::string("libcurl has no ") + name;
        return false;
    }
    into = reinterpret_cast<F>(symbol);
    return true;
}

Loaded Load() {
    Loaded loaded;
    // RTLD_NOW binds the library's own symbols now, so a broken installation fails here and not in
    // the middle of a request. RTLD_LOCAL keeps its names out of later lookups by other libraries.
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        loaded.error = std::string("libcurl could not be loaded: ") + (why ? why : "unknown reason");
        return loaded;
    }
    CurlLibrary& c = loaded.library;
    CURLcode (*global_init)(long) = nullptr;
    std::string& e = loaded.error;
    // The chain stops at the first missing function, so the error names that one.
    const bool all = Resolve(handle, "curl_global_init", global_init, e) &&
                     Resolve(handle, "curl_easy_init", c.easy_init, e) &&
                     Resolve(handle, "curl_easy_setopt", c.easy_setopt, e) &&
                     Resolve(handle, "curl_easy_perform", c.easy_perform, e) &&
                     Resolve(handle, "curl_easy_getinfo", c.easy_getinfo, e) &&
                     Resolve(handle, "curl_easy_cleanup", c.easy_cleanup, e) &&
                     Resolve(handle, "curl_easy_strerror", c.easy_strerror, e) &&
                     Resolve(handle, "curl_slist_append", c.slist_append, e) &&
                     Resolve(handle, "curl_slist_free_all", c.slist_free_all, e) &&
                     Resolve(handle, "curl_multi_init", c.multi_init, e) &&
                     Resolve(handle, "curl_multi_cleanup", c.multi_cleanup, e) &&
                     Resolve(handle, "curl_multi_add_handle", c.multi_add_handle, e) &&
                     Resolve(handle, "curl_multi_remove_handle", c.multi_remove_handle, e) &&
                     Resolve(handle, "curl_multi_perform", c.multi_perform, e) &&
                     Resolve(handle, "curl_multi_poll", c.multi_poll, e) &&
                     Resolve(handle, "curl_multi_wakeup", c.multi_wakeup, e) &&
                     Resolve(handle, "curl_multi_info_read", c.multi_info_read, e);
    if (!all) return loaded;  // too old a libcurl; the handle stays open, as a loaded one would
    // Has to succeed before any handle is made. It runs inside the initialisation of the static in
    // Curl(), which the language performs once even when threads race.
    if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        loaded.error = "libcurl would not start";
        return loaded;
    }
    loaded.ok = true;
    return loaded;
}

}  // namespace

const CurlLibrary* Curl(std::string* error) {
    // Loaded once for the process and never unloaded: handles made from it may live until exit.
    static const Loaded loaded = Load();
    if (!loaded.ok && error) *error = loaded.error;
    return loaded.ok ? &loaded.library : nullptr;
}

}  // namespace services
