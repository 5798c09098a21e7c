// The build step that embeds the page directory.

#include "embed_pages.hpp"

#include <gtest/gtest.h>

#include "pages/page_store.hpp"
#include "temp_dir.hpp"

namespace kavora::embed_pages {
namespace {

// Names are given without the "@" signs that enclose them in a page.
const Placeholders values{{"SERVICE_HOST", "svc.example"}, {"SERVICE_ORIGIN", "https://svc.example"}};

TEST(EmbedPages, FillsPlaceholders) {
    struct Case {
        std::string_view in, out;
    };
    // A placeholder is a known form, "@NAME@", and other "@" signs are plain text. Two
    // placeholders side by side share no sign: the "@@" in the second case closes one and opens
    // the next. In the "@media x" case the first "@" must not pair with the one that opens
    // SERVICE_HOST, or the real placeholder would be missed.
    const Case cases[] = {
        {"Can&rsquo;t reach @SERVICE_HOST@", "Can&rsquo;t reach svc.example"},
        {"\"@SERVICE_ORIGIN@\" + \"/?p\"; @SERVICE_HOST@@SERVICE_HOST@",
         "\"https://svc.example\" + \"/?p\"; svc.examplesvc.example"},
        {"@media (x) { a { } } @keyframes", "@media (x) { a { } } @keyframes"},
        {"mail me@home.example, @ @@ @", "mail me@home.example, @ @@ @"},
        {"@media x @SERVICE_HOST@", "@media x svc.example"},
        {"trailing @SERVICE_HOST", "trailing @SERVICE_HOST"},
    };
    for (const Case& c : cases) EXPECT_EQ(fillPlaceholders(c.in, values).value_or("<error>"), c.out) << c.in;

    // A complete placeholder without a value is an error, unlike the unclosed one above, so a
    // misspelt name stops the step instead of reaching a page.
    const auto unknown = fillPlaceholders("host @SERVICE_HSOT@", values);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "no value for the placeholder @SERVICE_HSOT@");
}

TEST(EmbedPages, ReadsEveryFileUnderItsKeyAndRoundTrips) {
    const test::TempDir dir;
    dir.write("index.html", "<h1>@SERVICE_HOST@</h1>");
    dir.write("docs/guide/page.css", "a{content:'@SERVICE_ORIGIN@'}");
    // The length is explicit because the text holds a NUL, where a plain conversion would stop.
    // The 18 bytes are 4 up to the "G", the NUL, 12 of placeholder text and the literal's own
    // terminator. Filling this unknown name would fail the whole read, so success shows that the
    // image is left alone.
    const std::string binary = std::string("\x89PNG\0@NOT_FILLED@", 18);
    dir.write("img/logo.png", binary);
    dir.write("empty.txt", "");

    const auto files = readPageDirectory(dir.path(), values);
    ASSERT_TRUE(files) << files.error();
    ASSERT_EQ(files->size(), 4u);
    // Results come in key order, not in the order of writing: "/img" precedes "/index" because "m"
    // sorts before "n".
    const std::string expected[][2] = {
        {"/docs/guide/page.css", "a{content:'https://svc.example'}"},
        {"/empty.txt", ""},
        {"/img/logo.png", binary},
        {"/index.html", "<h1>svc.example</h1>"},
    };
    for (std::size_t i = 0; i < files->size(); ++i) {
        const PageFile& file = (*files)[i];
        EXPECT_EQ(file.key, expected[i][0]);
        EXPECT_EQ(std::string(file.content.begin(), file.content.end()), expected[i][1]);

        const auto stream = compressPage(file.content);
        ASSERT_TRUE(stream);
        // The encoder writes an empty file as the one-byte empty stream, which declares no window of its own.
        if (!file.content.empty()) {
            EXPECT_EQ((*stream)[0] & 0x0F, 0b1011) << "22-bit window";
        }
        EXPECT_EQ(pages::decompressBrotli(*stream), file.content);
    }
}

TEST(EmbedPages, DirectoryErrorsNameTheProblem) {
    const test::TempDir dir;
    const auto empty = readPageDirectory(dir.path(), values);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), dir.path().string() + ": no files to embed");

    EXPECT_FALSE(readPageDirectory(dir / "absent", values));

    // The name is looked up whole, so HOST does not match SERVICE_HOST. The error starts with the
    // file's path.
    const auto page = dir.write("index.html", "@HOST@");
    const auto unknown = readPageDirectory(dir.path(), values);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), page.string() + ": no value for the placeholder @HOST@");
}

TEST(EmbedPages, GeneratedSourceListsEveryKey) {
    // Arrays are numbered by position. In the second key the quotes are escaped and "?" becomes
    // octal 077, which is 63; an octal escape ends after three digits, so the text behind it
    // cannot extend it.
    const std::string source = pageStoreSource({{"/index.html", {27, 3}}, {"/a \"b\"?.html", {1}}});
    EXPECT_NE(source.find("constexpr std::uint8_t page0[] = {\n    27, 3,\n};"), std::string::npos) << source;
    EXPECT_NE(source.find("{\"/index.html\", page0},"), std::string::npos);
    EXPECT_NE(source.find("{\"/a \\\"b\\\"\\077.html\", page1},"), std::string::npos) << source;
    EXPECT_NE(source.find("const PageStore& builtInPageStore()"), std::string::npos);
}

}  // namespace
}  // namespace kavora::embed_pages
