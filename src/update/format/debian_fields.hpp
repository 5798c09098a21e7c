#pragma once
// The three fields of a Debian package that decide what an update installs: its name, version and architecture.
// The installer helper reads them from the package it is about to install and compares them with the release
// the program was offered, so that a signed package of another name, version or machine is never installed.

#include <expected>
#include <string>
#include <string_view>

namespace kavora::update {

struct DebianPackageFields {
    std::string name;          // Package
    std::string version;       // Version
    std::string architecture;  // Architecture
    friend bool operator==(const DebianPackageFields&, const DebianPackageFields&) = default;
};

// Reads what `dpkg-deb --field <package> Package Version Architecture` prints: one "Name: value" line per field,
// each of the three exactly once, in any order, and nothing else (no continuation line, no other field, no empty
// value). Blanks and tabs around a value are dropped. Error: a text naming what is wrong, for example
// "the package's control data has no Version field".
std::expected<DebianPackageFields, std::string> parseDebianFields(std::string_view text);

// Whether `text` may stand as the name, version or architecture of a Debian package (Debian policy 5.6.1, 5.6.12
// and dpkg's architecture names): names are 2 or more of a-z 0-9 + - . beginning with a letter or digit; versions
// are A-Z a-z 0-9 . + ~ - : beginning with a digit; architectures are a-z 0-9 -. None may exceed 128 characters,
// so that nothing a caller passes can be taken for an option or a path.
bool isDebianPackageName(std::string_view text);
bool isDebianVersion(std::string_view text);
bool isDebianArchitecture(std::string_view text);

// The package's fields against the offered ones. Error: the first that differs, as
// "the package is <field> <found>, not the offered <wanted>" (field: "named", "version", "for").
std::expected<void, std::string> checkOfferedFields(const DebianPackageFields& package,
                                                    const DebianPackageFields& offered);

}  // namespace kavora::update
