#pragma once
// The URL of one update request: an endpoint with its placeholders filled in.

#include <expected>
#include <string>
#include <string_view>

#include "update/format/update_target.hpp"
#include "update/format/version.hpp"
#include "update/update_types.hpp"
#include "url/url.hpp"

namespace kavora::update {

// `version` in canonical form with every byte below 0x20, 0x7F, every byte above 0x7F and "+" written as
// "%" and two upper-case hexadecimal digits (1.0.0+7 becomes 1.0.0%2B7).
std::string escapedVersionText(const Version& version);

// Parses `endpoint`, replaces in its serialisation "%7B%7Bcurrent_version%7D%7D", "%7B%7Btarget%7D%7D",
// "%7B%7Barch%7D%7D", "%7B%7Bbundle_type%7D%7D" and then "{{current_version}}", "{{target}}", "{{arch}}",
// "{{bundle_type}}" (every occurrence, in that order) by the escaped version and the target's operating-system
// name, architecture and installer kind ("linux", "x86_64", "deb" for the Linux build), and parses the result
// as an absolute URL. Error: EndpointUrlInvalid with the URL parser's description.
std::expected<url::Url, UpdateError> requestUrl(std::string_view endpoint, const Version& currentVersion,
                                                const UpdateTarget& target);

}  // namespace kavora::update
