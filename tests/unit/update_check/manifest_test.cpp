/*
 * Feeds JSON texts to `readManifest` and compares the manifest, or the message explaining why
 * there is none. Two levels of failure are kept apart: text that is not JSON makes `readManifest`
 * itself fail, while JSON that is no valid manifest still yields a document whose `manifest` holds
 * an error. The `read` helper deals with the first level and checks the kept document, so the
 * tests using it look only at the second. Messages are compared as whole strings, so a change of
 * wording or of checking order shows up here.
 */
#include "update/format/manifest.hpp"

#include <gtest/gtest.h>

#include "url/url.hpp"

namespace kavora::update {
namespace {

// Supplies the url and signature of a flat manifest, without a comma before or a brace after; each
// text adds those. With both present, a row's own fault is the one that gets reported.
const char* const flatTail = R"("url": "https://downloads.example/p.zip", "signature": "c2ln")";

// Reads `text`, and checks the kept document against nlohmann's own reading of the same bytes.
ManifestDocument read(const std::string& text) {
    auto document = readManifest(text);
    EXPECT_TRUE(document) << text;
    // A failed EXPECT does not leave the function, and ASSERT cannot be used in one that returns a
    // value, so the text that did not parse needs its own return before the document is
    // dereferenced.
    if (!document) return {nullptr, std::unexpected(std::string("not JSON"))};
    // The comparison also covers repeated keys: nlohmann keeps the last value, so for the `extra`
    // object of the flat form `raw` must hold [2] under `a`, not 1.
    EXPECT_EQ(document->raw, nlohmann::json::parse(text)) << text;
    return std::move(*document);
}

TEST(Manifest, ReadsTheFlatForm) {
    // `extra` is not a manifest field and is passed over; the key repeated inside it is no fault,
    // unlike a repeated `notes` or `url`.
    const auto document = read(R"({"version": "5.8.0", "notes": "Fixes", "pub_date": "2024-05-01T12:00:00Z",
        "url": "https://downloads.example/a b.zip", "signature": "c2ln", "extra": {"a": 1, "a": [2]}})");
    ASSERT_TRUE(document.manifest) << document.manifest.error();
    const UpdateManifest& m = *document.manifest;
    EXPECT_EQ(m.version.toString(), "5.8.0");
    EXPECT_EQ(m.notes, "Fixes");
    EXPECT_EQ(m.pubDate, (DateTime{2024, 5, 1, 12, 0, 0, 0, 0}));
    EXPECT_FALSE(m.platforms);
    EXPECT_EQ(m.url, "https://downloads.example/a%20b.zip");  // kept in its serialised form
    EXPECT_EQ(m.signature, "c2ln");
}

TEST(Manifest, ReadsThePerPlatformAndArrayForms) {
    // `name` is taken as the version, and both leading letters v are dropped. An uppercase V is
    // not, as a row of the error table shows. Null for notes, pub_date or url means the same as
    // leaving the field out.
    const auto perPlatform = read(R"({"name": "vv5.8.0-beta.1+7", "notes": null, "pub_date": null,
        "platforms": {"windows-x86_64": {"url": "https://d.example/x", "signature": "s1", "more": true},
                      "linux-x86_64": {"url": "https://d.example/l", "signature": "s2"},
                      "windows-x86_64": {"url": "https://d.example/last", "signature": "s3"}},
        "url": null})");
    ASSERT_TRUE(perPlatform.manifest) << perPlatform.manifest.error();
    EXPECT_EQ(perPlatform.manifest->version.toString(), "5.8.0-beta.1+7");
    EXPECT_FALSE(perPlatform.manifest->notes);
    EXPECT_FALSE(perPlatform.manifest->pubDate);
    ASSERT_TRUE(perPlatform.manifest->platforms);
    // Three entries give two platforms because windows-x86_64 occurs twice and the last one wins.
    // Repeating a field inside one platform entry is an error instead.
    EXPECT_EQ(perPlatform.manifest->platforms->size(), 2u);
    EXPECT_EQ(perPlatform.manifest->platforms->at("windows-x86_64").url, "https://d.example/last");
    EXPECT_EQ(perPlatform.manifest->platforms->at("windows-x86_64").signature, "s3");

    // Here the position decides the field: version, notes and date come first, url is fifth and
    // signature sixth. The fourth element is null in this text.
    const auto array = read(R"(["v5.8.0", "notes", "2024-05-01T12:00:00+02:00", null,
        "https://d.example/p", "sig"])");
    ASSERT_TRUE(array.manifest) << array.manifest.error();
    EXPECT_EQ(array.manifest->version.toString(), "5.8.0");
    EXPECT_EQ(array.manifest->notes, "notes");
    // +02:00 is kept as an offset of 2 * 60 = 120 minutes.
    EXPECT_EQ(array.manifest->pubDate->offsetMinutes, 120);
    EXPECT_EQ(array.manifest->url, "https://d.example/p");
    EXPECT_EQ(array.manifest->signature, "sig");
}

TEST(Manifest, ReportsTheFirstFaultInDocumentOrderThenTheMissingParts) {
    // Many rows carry two faults to settle which one is reported. `name` and `version` count as
    // one field, so any two of them are a duplicate `version`. A null url counts as seen, so a
    // second one is a duplicate, yet a single null is reported as not set. A malformed date waits
    // until the whole object has been read: {"pub_date": "bad"} complains about the missing
    // version.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {R"({"version": "5.8.0", "name": "5.8.0", )" + std::string(flatTail) + "}", "duplicate field `version`"},
        {R"({"name": "5.8.0", "name": "5.8.0", )" + std::string(flatTail) + "}", "duplicate field `version`"},
        {R"({"version": "5.8.0", "notes": "a", "notes": "b", )" + std::string(flatTail) + "}",
         "duplicate field `notes`"},
        {R"({"version": "5.8.0", "url": null, "url": null, "signature": "s"})", "duplicate field `url`"},
        {std::string("{") + flatTail + "}", "missing field `version`"},
        {R"({"version": "5.8.0", "pub_date": "2024-05-01", )" + std::string(flatTail) + "}",
         "invalid value for `pub_date`: premature end of input, expected 'T' and a time of day after the date"},
        {R"({"version": "5.8.0", "url": "https://d.example/p"})",
         "the `signature` field was not set on the updater response"},
        {R"({"version": "5.8.0", "signature": "s"})", "the `url` field was not set on the updater response"},
        {R"({"version": "5.8.0"})", "the `url` field was not set on the updater response"},
        {R"({"version": "5.8.0", "url": null, "signature": null})",
         "the `url` field was not set on the updater response"},
        // document order decides among faults found while reading
        {R"({"version": 5, "notes": "a", "notes": "b"})",
         "invalid type for `version`: found a number, expected a string"},
        {R"({"notes": "a", "notes": "b", "version": 5})", "duplicate field `notes`"},
        {R"({"notes": 1, "pub_date": "bad"})", "invalid type for `notes`: found a number, expected a string or null"},
        // after reading: missing version, then pub_date, then url, then signature
        {R"({"pub_date": "bad"})", "missing field `version`"},
        {R"({"version": "5.8.0", "pub_date": "bad"})",
         "invalid value for `pub_date`: unexpected character 'b' at offset 0, expected a four-digit year"},
        {R"({"version": "V5.8.0", "pub_date": "bad"})", "unexpected character 'V' while parsing major version number"},
        {R"({"version": "5.8", )" + std::string(flatTail) + "}",
         "unexpected end of input after minor version number, expected '.'"},
        {R"({"version": "5.8.0", "platforms": [], )" + std::string(flatTail) + "}",
         "invalid type for `platforms`: found an array, expected an object or null"},
        {R"({"version": "5.8.0", "platforms": {"windows-x86_64": "https://d.example/p"}})",
         "invalid type for platform `windows-x86_64`: found a string, expected an object"},
        {R"({"version": "5.8.0", "platforms": {"windows-x86_64": {"url": "https://d.example/p"}}})",
         "missing field `signature`"},
        {R"({"version": "5.8.0", "platforms": {"windows-x86_64": {"signature": "s"}}})", "missing field `url`"},
        {R"({"version": "5.8.0", "platforms": {"a": {"url": "https://d.example/p", "url": "https://d.example/q"}}})",
         "duplicate field `url`"},
        {R"({"version": "5.8.0", "platforms": {"a": {"url": null, "signature": "s"}}})",
         "invalid type for `url` of platform `a`: found null, expected a string"},
        {R"({"platforms": {"a": {"url": "https://d.example/p"}}, "version": "bad"})", "missing field `signature`"},
        // any other JSON value
        {R"("5.8.0")",
         "invalid type: found a string, expected an update manifest (an object or an array of six elements)"},
        {"null", "invalid type: found null, expected an update manifest (an object or an array of six elements)"},
        {"58", "invalid type: found a number, expected an update manifest (an object or an array of six elements)"},
        {R"(["5.8.0", null, null, null, "https://d.example/p"])",
         "invalid length 5, expected an array of six elements"},
        {R"(["5.8.0", null, null, null, "https://d.example/p", "s", 7])",
         "invalid length 7, expected an array of six elements"},
        {R"([null, null, null, null, "https://d.example/p", "s"])",
         "invalid type for `version`: found null, expected a string"},
        {R"(["5.8.0", null, null, null, "https://d.example/p", null])",
         "the `signature` field was not set on the updater response"},
    };
    for (const auto& c : cases) {
        // Going through `read` also checks, for every row, that the whole JSON document is kept
        // although the manifest is refused.
        const auto document = read(c.text);
        // Has to end the test, since asking for the error of a result that holds a manifest is
        // undefined.
        ASSERT_FALSE(document.manifest) << c.text;
        EXPECT_EQ(document.manifest.error(), c.error) << c.text;
    }
}

TEST(Manifest, AnUnparsableUrlCarriesTheParsersDescription) {
    // Takes the expected text from the URL parser itself, so rewording its messages needs no
    // change here.
    const auto expected = url::parse("/relative/package.zip");
    ASSERT_FALSE(expected);
    // In the second text the bad URL stands before `notes` with its wrong type. Getting the URL's
    // message proves that platform URLs are parsed while reading, in document order.
    for (const std::string text : {R"({"version": "5.8.0", "url": "/relative/package.zip", "signature": "s"})",
                                   R"({"version": "5.8.0", "platforms": {"x": {"url": "/relative/package.zip",
                                       "signature": "s"}}, "notes": 5})"}) {
        const auto document = read(text);
        ASSERT_FALSE(document.manifest);
        EXPECT_EQ(document.manifest.error(), expected.error().description);
    }
}

TEST(Manifest, TextThatIsNotOneJsonDocumentIsRefused) {
    // In turn: markup, empty text, two documents in a row, a trailing comma, a byte that is not
    // valid UTF-8, and an array that is not closed.
    for (const char* text : {"<!doctype html><title>Hi</title>", "", "{} {}", R"({"version": "5.8.0",})",
                             "{\"notes\": \"\xff\"}", "[1, 2"}) {
        // Calls `readManifest` directly because `read` would count the refusal as a test failure.
        EXPECT_FALSE(readManifest(text)) << text;
    }
}

}  // namespace
}  // namespace kavora::update
