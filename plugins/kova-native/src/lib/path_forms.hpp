#pragma once
// The path forms: file URI to path, display form, key form and the network test, in two rule sets.
// The Windows rules are kept as pure functions; the program on Linux uses the POSIX forms, whose keys keep
// their case because Linux file names are case-sensitive and a folded key would admit a different file.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kova::native {

enum class PathStyle { Windows, Posix };

namespace win {
std::string file_uri_to_path(std::string_view text);
std::string display_path(std::string_view path);       // drops "\\?\" or turns "\\?\UNC\" into "\\"
std::string normalize_path_key(std::string_view text);  // '/' to '\', no trailing '\', full Unicode lower case
// Two leading backslashes or two slashes; also the NT forms "\??\UNC\" that reach a share unchanged.
bool is_network_path(std::string_view path);
// "\\?\" not followed by "UNC\" in any case: a local verbatim path.
bool is_local_verbatim(std::string_view path);
}  // namespace win

namespace posix {
// file:///home/u/a.md is /home/u/a.md; file://localhost/x is /x; any other host, or a path behind
// "file:////", keeps two leading slashes and so stays a network path.
std::string file_uri_to_path(std::string_view text);
std::string display_path(std::string_view path);       // the text as UTF-8
std::string normalize_path_key(std::string_view text);  // no trailing '/', case kept
bool is_network_path(std::string_view path);            // two leading slashes
}  // namespace posix

std::string file_uri_to_path(PathStyle style, std::string_view text);
std::string display_path(PathStyle style, std::string_view path);
std::string normalize_path_key(PathStyle style, std::string_view text);
bool is_network_path(PathStyle style, std::string_view path);
char path_separator(PathStyle style);

// Paths as paths: the first element stands for the prefix and root (Windows drive letters upper-cased),
// the rest are the names, without empty and "." names.
std::vector<std::string> path_components(PathStyle style, std::string_view path);
bool same_path(PathStyle style, std::string_view a, std::string_view b);
bool path_within(PathStyle style, std::string_view path, std::string_view root);  // root itself counts

// The last name; none when the path ends in "..", or is only a prefix or root.
std::optional<std::string> last_name(PathStyle style, std::string_view path);
// Text after the last '.' of the last name, A to Z lower-cased; none for no '.', a name whose only '.'
// leads it (.md), "..", or a root. A name ending in '.' has the empty extension.
std::optional<std::string> path_extension(PathStyle style, std::string_view path);

}  // namespace kova::native
