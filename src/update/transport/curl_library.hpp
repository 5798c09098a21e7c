#pragma once
// The libcurl entry points the updater's HTTP client uses, reached through one table. On Linux the library (and
// the TLS, HTTP/2 and name libraries it brings) is loaded when the first client is made, that is when the update
// check runs, seconds after start, and not with the program: the window comes up without it. The Windows build
// links it as usual.

#include <curl/curl.h>

#include <expected>
#include <string>

namespace kavora::update {

struct CurlLibrary {
    CURL* (*easyInit)();
    void (*easyCleanup)(CURL*);
    CURLcode (*easySetopt)(CURL*, CURLoption, ...);
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...);
    CURLcode (*easyPerform)(CURL*);
    const char* (*easyStrerror)(CURLcode);
    curl_slist* (*slistAppend)(curl_slist*, const char*);
    void (*slistFreeAll)(curl_slist*);
};

// The library, loaded and globally initialised on the first call (thread-safe; later calls return the same
// answer). Error: why it cannot be used, e.g. the system's loader's text when the library or one of its
// functions is missing.
std::expected<const CurlLibrary*, std::string> curlLibrary();

}  // namespace kavora::update
