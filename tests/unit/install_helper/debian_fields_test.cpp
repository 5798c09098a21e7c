/*
 * Pins down three steps a package's control data goes through: reading the text into fields,
 * judging whether each value is well formed, and comparing the fields with an offer. The reader
 * and the comparison report refusals as exact texts, so rewording one breaks these tests, while
 * the value checks answer only yes or no.
 */
#include "update/format/debian_fields.hpp"

#include <gtest/gtest.h>

namespace kavora::update {
namespace {

TEST(DebianFields, WhatDpkgDebPrintsReadsAndAnythingElseIsRefused) {
    const DebianPackageFields fields{"kavora-desktop", "5.8.0", "amd64"};
    EXPECT_EQ(parseDebianFields("Package: kavora-desktop\nVersion: 5.8.0\nArchitecture: amd64\n"), fields);
    // The fields may come in any order, blanks and tabs around a value are dropped, and the last
    // line needs no line feed.
    EXPECT_EQ(parseDebianFields("Architecture:amd64\nPackage:  kavora-desktop\t\nVersion: 5.8.0"), fields);
    // Each row breaks one rule and expects its own message. Lines are judged before missing fields
    // are looked for: "package: kavora-desktop" is reported as an unexpected field, not as a
    // missing Package, which also shows that case counts in field names.
    const std::pair<std::string_view, std::string_view> refused[] = {
        {"", "the package's control data has no Package field"},
        {"Package: kavora-desktop\nVersion: 5.8.0\n", "the package's control data has no Architecture field"},
        {"Package: a\nPackage: b\nVersion: 1\nArchitecture: amd64\n",
         "the package's control data has its Package field twice"},
        {"Package: kavora-desktop\n more\nVersion: 5.8.0\nArchitecture: amd64\n",
         "the package's control data has a line that is not a field"},
        {"Package: kavora-desktop\n\nVersion: 5.8.0\nArchitecture: amd64\n",
         "the package's control data has a line that is not a field"},
        {"Package kavora-desktop\n", "the package's control data has a line that is not a field"},
        {"Package: kavora-desktop\nVersion: 5.8.0\nArchitecture: amd64\nDepends: x\n",
         "the package's control data has an unexpected field"},
        {"package: kavora-desktop\n", "the package's control data has an unexpected field"},
        {"Package: \nVersion: 5.8.0\nArchitecture: amd64\n", "the package's Package field is empty"},
    };
    for (const auto& [text, error] : refused) EXPECT_EQ(parseDebianFields(text).error(), error) << text;
}

TEST(DebianFields, OnlyDebianNamesVersionsAndArchitecturesAreTaken) {
    for (const char* name : {"kavora-desktop", "g++", "0ad", "lib.x"}) EXPECT_TRUE(isDebianPackageName(name)) << name;
    // "k" is refused for its length alone, since a name needs more than one character.
    for (const char* name : {"", "k", "-kavora", "Kavora", "kavora desktop", "kavora/..", ".kavora"})
        EXPECT_FALSE(isDebianPackageName(name)) << name;
    for (const char* version : {"5.8.0", "1:5.8.0-1", "5.8.0~rc1", "5.8.0-beta.1+build.7"})
        EXPECT_TRUE(isDebianVersion(version)) << version;
    // The whole text has to fit: a trailing space or line feed is enough to refuse "5.8.0".
    for (const char* version : {"", "v5.8.0", "-5", "5.8.0 ", "5.8/0", "5.8.0\n"})
        EXPECT_FALSE(isDebianVersion(version)) << version;
    for (const char* architecture : {"amd64", "arm64", "linux-any"})
        EXPECT_TRUE(isDebianArchitecture(architecture)) << architecture;
    for (const char* architecture : {"", "-amd64", "AMD64", "amd 64"})
        EXPECT_FALSE(isDebianArchitecture(architecture)) << architecture;
    // Digits are allowed characters, so only the length of 129 can be the reason for this refusal.
    EXPECT_FALSE(isDebianVersion(std::string(129, '5')));
}

TEST(DebianFields, TheFirstFieldThatDiffersFromTheOfferIsNamed) {
    const DebianPackageFields offered{"kavora-desktop", "5.8.0", "amd64"};
    EXPECT_TRUE(checkOfferedFields(offered, offered));
    // All three fields differ here, yet only the name is reported; the next two cases make the
    // fields equal one by one, which fixes the order as name, version, architecture.
    EXPECT_EQ(checkOfferedFields({"kavora-other", "5.7.0", "i386"}, offered).error(),
              "the package is named kavora-other, not the offered kavora-desktop");
    EXPECT_EQ(checkOfferedFields({"kavora-desktop", "5.7.0", "i386"}, offered).error(),
              "the package is version 5.7.0, not the offered 5.8.0");
    EXPECT_EQ(checkOfferedFields({"kavora-desktop", "5.8.0", "i386"}, offered).error(),
              "the package is for i386, not the offered amd64");
}

}  // namespace
}  // namespace kavora::update
