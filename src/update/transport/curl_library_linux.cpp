#include <dlfcn.h>

#include "update/transport/curl_library.hpp"

namespace kavora::update {
namespace {

// Looks up `name` in `library` as the type of `entry`; false when it is missing.
template <class Function>
bool resolve(void* library, const char* name, Function*& entry) {
    void* found = dlsym(library, name);
    if (!found) return false;
    entry = reinterpret_cast<Function*>(found);
    return true;
}

std::expected<CurlLibrary, std::string> load() {
    // Kept for the rest of the process: libcurl's global state cannot be given back safely while threads that
    // used it may still run.
    void* library = dlopen(KAVORA_CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        return std::unexpected(std::string("cannot load ") + KAVORA_CURL_SONAME + ": " +
                               (why ? why : "no reason given"));
    }
    CURLcode (*globalInit)(long) = nullptr;
    CurlLibrary curl{};
    const bool complete = resolve(library, "curl_global_init", globalInit) &&
                          resolve(library, "curl_easy_init", curl.easyInit) &&
                          resolve(library, "curl_easy_cleanup", curl.easyCleanup) &&
                          resolve(library, "curl_easy_setopt", curl.easySetopt) &&
                          resolve(library, "curl_easy_getinfo", curl.easyGetinfo) &&
                          resolve(library, "curl_easy_perform", curl.easyPerform) &&
                          resolve(library, "curl_easy_strerror", curl.easyStrerror) &&
                          resolve(library, "curl_slist_append", curl.slistAppend) &&
                          resolve(library, "curl_slist_free_all", curl.slistFreeAll);
    if (!complete) {
        const char* why = dlerror();
        return std::unexpected(std::string(KAVORA_CURL_SONAME) + " lacks a function: " + (why ? why : "unknown"));
    }
    // As before the library was loaded on demand: a failure here shows in the first handle, not on its own.
    (void)globalInit(CURL_GLOBAL_DEFAULT);
    return curl;
}

}  // namespace

std::expected<const CurlLibrary*, std::string> curlLibrary() {
    static const std::expected<CurlLibrary, std::string> loaded = load();  // once, thread-safe
    if (!loaded) return std::unexpected(loaded.error());
    return &*loaded;
}

}  // namespace kavora::update
