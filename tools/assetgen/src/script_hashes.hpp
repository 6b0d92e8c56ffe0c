#pragma once
// Hash sources for the page policy: one per script file and one per inline script element of a page.
#include <string>
#include <string_view>
#include <vector>

namespace kova::assetgen {

// Every CR LF pair becomes LF; a lone CR stays (HTML parsing already turns it into LF inside pages).
std::string normalise_line_ends(std::string_view text);
// "'sha256-" + Base64 of the SHA-256 digest of the normalised text + "'".
std::string hash_source(std::string_view text);
// The text content of every script element of the page that has any, in document order (a real HTML
// parse, so comments, attribute values and other elements' text that merely look like scripts don't count).
std::vector<std::string> inline_scripts(std::string_view html);

}  // namespace kova::assetgen
