// libcurl, loaded when the first online request needs it.
//
// A game that never goes online never maps libcurl and the dozen libraries it brings (TLS,
// HTTP/2, name lookup, ...), which cost every start some 15 ms; and a machine without libcurl
// still plays, offline, saying why once it tries to go online.
#pragma once

#include <curl/curl.h>

#include <string>

namespace services {

// The functions of libcurl the client uses, resolved from the loaded library.
struct CurlLibrary {
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    void (*easy_cleanup)(CURL*);
    const char* (*easy_strerror)(CURLcode);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
    CURLM* (*multi_init)();
    CURLMcode (*multi_cleanup)(CURLM*);
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_perform)(CURLM*, int*);
    CURLMcode (*multi_poll)(CURLM*, curl_waitfd[], unsigned int, int, int*);
    CURLMcode (*multi_wakeup)(CURLM*);
    CURLMsg* (*multi_info_read)(CURLM*, int*);
};

// The library, loaded and initialised on the first call (any thread; later calls return the
// same), or nullptr when it cannot be had: then *error (when given) says why.
const CurlLibrary* Curl(std::string* error = nullptr);

}  // namespace services
