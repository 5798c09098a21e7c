// Request URLs on the local origin: the path is valid UTF-8, the key is a normal table key, and every request
// is answered with the offline page. The same bytes also go through the Brotli reader.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pages/local_origin.hpp"
#include "pages/page_server.hpp"
#include "pages/request_path.hpp"

namespace {

using namespace kavora::pages;

void check(bool condition) {
    if (!condition) std::abort();
}

bool isUtf8(std::string_view text) {
    // A valid text survives the decoder unchanged once it has no "%" left to decode.
    std::string withoutPercent(text);
    for (char& c : withoutPercent)
        if (c == '%') c = '_';
    return percentDecodeUtf8(withoutPercent) == withoutPercent;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    static const std::vector<std::uint8_t> offlinePage = getPage("/index.html").value();

    for (const std::string& url : {std::string(input), std::string(shellPageOrigin) + "/" + std::string(input)}) {
        const std::string path = requestPath(url, shellPageOrigin);
        check(!path.empty() && isUtf8(path));

        const std::string key = pageKey(path);
        check(key.starts_with('/'));
        check(key == "/" || !key.ends_with('/'));
        check(key.find("//") == std::string::npos && key.find('\\') == std::string::npos);
        check(key.find("/./") == std::string::npos && !key.ends_with("/."));
        check(pageKey(key) == key);

        const PageResponse response = servePageRequest(url, shellPageOrigin);
        check(response.status == 200 && response.contentType == "text/html" && response.body == offlinePage);
    }

    (void)decompressBrotli({data, size});
    return 0;
}
