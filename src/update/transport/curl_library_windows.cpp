#include <mutex>

#include "update/transport/curl_library.hpp"

namespace kavora::update {

std::expected<const CurlLibrary*, std::string> curlLibrary() {
    // The names in parentheses: libcurl's header may define some of them as type-checking macros.
    static const CurlLibrary linked{(curl_easy_init),    (curl_easy_cleanup),  (curl_easy_setopt),
                                    (curl_easy_getinfo), (curl_easy_perform),  (curl_easy_strerror),
                                    (curl_slist_append), (curl_slist_free_all)};
    static std::once_flag once;
    // A failure here shows in the first handle, not on its own.
    std::call_once(once, [] { (void)curl_global_init(CURL_GLOBAL_DEFAULT); });
    return &linked;
}

}  // namespace kavora::update
