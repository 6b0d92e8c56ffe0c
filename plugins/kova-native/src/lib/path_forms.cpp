/*
 * Turns file URIs and paths into display, key and component forms, under Windows rules in win and
 * POSIX rules in posix; the functions that take a PathStyle pick between the two. It works on text
 * alone and never touches the disk, so links and .. are not resolved. same_path, path_within,
 * last_name and path_extension rest on path_components, whose first element is the prefix and root
 * even for empty text, so names start at index 1.
 */
#include "path_forms.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "text.hpp"

namespace kova::native {

namespace {

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

void replace_all(std::string& s, char from, char to) {
    for (char& c : s)
        if (c == from) c = to;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// ---- Windows rules ----

namespace win {

std::string file_uri_to_path(std::string_view text) {
    if (!starts_with(text, "file://")) {
        std::string out(text);
        replace_all(out, '/', '\\');
        return out;
    }
    std::string rest = lossy_utf8(percent_decode(text.substr(7)));
    replace_all(rest, '/', '\\');
    size_t lead = rest.find_first_not_of('\\');
    if (lead == std::string::npos) return {};
    rest.erase(0, lead);
    if (rest.size() >= 2 && rest[1] == ':') return rest;
    return "\\\\" + rest;
}

std::string display_path(std::string_view path) {
    // The longer prefix has to be tested first, or \\?\UNC\srv\share would lose only four
    // characters and read UNC\srv\share.
    if (starts_with(path, "\\\\?\\UNC\\")) return "\\\\" + std::string(path.substr(8));
    if (starts_with(path, "\\\\?\\")) return std::string(path.substr(4));
    return std::string(path);
}

std::string normalize_path_key(std::string_view text) {
    std::string s(text);
    replace_all(s, '/', '\\');
    while (!s.empty() && s.back() == '\\') s.pop_back();
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    u.toLower(icu::Locale::getRoot());  // full mapping, final sigma included
    std::string out;
    u.toUTF8String(out);
    return out;
}

bool is_network_path(std::string_view path) {
    // This also takes in the verbatim form of a local path, such as \\?\C:\a.md; is_local_verbatim
    // tells that one apart.
    if (path.size() >= 2 && ((path[0] == '\\' && path[1] == '\\') || (path[0] == '/' && path[1] == '/'))) return true;
    // "\??\UNC\srv\share" passes to the file system unchanged and names a share just as "\\srv\share" does.
    return path.size() >= 8 && starts_with(path, "\\??\\") && ascii_upper(path.substr(4, 4)) == "UNC\\";
}

bool is_local_verbatim(std::string_view path) {
    return starts_with(path, "\\\\?\\") && ascii_upper(path.substr(0, 8)) != "\\\\?\\UNC\\";
}

namespace {

bool is_sep(char c, bool verbatim) { return c == '\\' || (!verbatim && c == '/'); }

// Splits off the next name at `i`, moving `i` behind it and its separator.
std::string_view next_name(std::string_view s, size_t& i, bool verbatim) {
    size_t start = i;
    while (i < s.size() && !is_sep(s[i], verbatim)) ++i;
    std::string_view name = s.substr(start, i - start);
    if (i < s.size()) ++i;
    return name;
}

// c:/Docs/./a.md gives disk:C|\, Docs, a.md. The tag in the head keeps kinds of prefix apart, so
// \\?\C:\a and C:\a do not compare equal. The verbatim and device prefixes are tested before the
// plain double separator, which would otherwise read ? or . as a server name.
std::vector<std::string> components(std::string_view s) {
    std::string head;
    size_t i = 0;
    bool verbatim = false, rooted = false;
    if (starts_with(s, "\\\\?\\")) {
        verbatim = true;
        i = 4;
        if (starts_with(s.substr(4), "UNC\\")) {
            i = 8;
            // The server is read in a statement of its own because both calls move i and the
            // operands of + may be evaluated in either order.
            std::string server(next_name(s, i, true));
            head = "vunc:" + server + "\\" + std::string(next_name(s, i, true));
            rooted = true;
        } else if (s.size() >= 6 && is_ascii_letter(s[4]) && s[5] == ':') {
            head = std::string("vdisk:") + ascii_upper(s.substr(4, 1));
            i = 6;
            rooted = i < s.size() && s[i] == '\\';
        } else {
            head = "verbatim:" + std::string(next_name(s, i, true));
            rooted = true;
        }
    } else if (starts_with(s, "\\\\.\\") || starts_with(s, "//./")) {
        i = 4;
        head = "device:" + std::string(next_name(s, i, false));
        rooted = true;
    } else if (s.size() >= 2 && is_sep(s[0], false) && is_sep(s[1], false)) {
        i = 2;
        std::string server(next_name(s, i, false));
        head = "unc:" + server + "\\" + std::string(next_name(s, i, false));
        rooted = true;
    } else if (s.size() >= 2 && is_ascii_letter(s[0]) && s[1] == ':') {
        head = std::string("disk:") + ascii_upper(s.substr(0, 1));
        i = 2;
        rooted = i < s.size() && is_sep(s[i], false);
    } else {
        rooted = !s.empty() && is_sep(s[0], false);
    }
    std::vector<std::string> out{head + (rooted ? "|\\" : "")};
    while (i < s.size()) {
        std::string_view name = next_name(s, i, verbatim);
        if (name.empty() || name == ".") continue;
        out.emplace_back(name);
    }
    return out;
}

}  // namespace
}  // namespace win

// ---- POSIX forms ----

namespace posix {

std::string file_uri_to_path(std::string_view text) {
    if (!starts_with(text, "file://")) return std::string(text);
    std::string rest = lossy_utf8(percent_decode(text.substr(7)));
    if (rest.empty()) return {};
    if (rest[0] == '/') {
        size_t lead = rest.find_first_not_of('/');
        if (lead == std::string::npos || lead == 1) return lead == std::string::npos ? "/" : rest;
        return "//" + rest.substr(lead);
    }
    size_t slash = rest.find('/');
    std::string host = rest.substr(0, slash);
    if (ascii_lower(host) == "localhost") return slash == std::string::npos ? "/" : rest.substr(slash);
    return "//" + rest;
}

std::string display_path(std::string_view path) { return lossy_utf8(path); }

std::string normalize_path_key(std::string_view text) {
    std::string s(text);
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

bool is_network_path(std::string_view path) { return path.size() >= 2 && path[0] == '/' && path[1] == '/'; }

namespace {
// The first element is / for an absolute path and empty for a relative one, so /a and a differ.
// Extra slashes vanish, which makes //srv/a equal to /srv/a here; is_network_path therefore has to
// see the text, not the components.
std::vector<std::string> components(std::string_view s) {
    std::vector<std::string> out{!s.empty() && s[0] == '/' ? "/" : ""};
    size_t i = 0;
    while (i < s.size()) {
        size_t end = s.find('/', i);
        if (end == std::string_view::npos) end = s.size();
        std::string_view name = s.substr(i, end - i);
        if (!name.empty() && name != ".") out.emplace_back(name);
        i = end + 1;
    }
    return out;
}
}  // namespace
}  // namespace posix

// ---- by style ----

std::string file_uri_to_path(PathStyle style, std::string_view text) {
    return style == PathStyle::Windows ? win::file_uri_to_path(text) : posix::file_uri_to_path(text);
}
std::string display_path(PathStyle style, std::string_view path) {
    return style == PathStyle::Windows ? win::display_path(path) : posix::display_path(path);
}
std::string normalize_path_key(PathStyle style, std::string_view text) {
    return style == PathStyle::Windows ? win::normalize_path_key(text) : posix::normalize_path_key(text);
}
bool is_network_path(PathStyle style, std::string_view path) {
    return style == PathStyle::Windows ? win::is_network_path(path) : posix::is_network_path(path);
}
char path_separator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

std::vector<std::string> path_components(PathStyle style, std::string_view path) {
    return style == PathStyle::Windows ? win::components(path) : posix::components(path);
}

// Names are compared with their case under both styles, so C:\A and C:\a differ here although
// their Windows keys are equal.
bool same_path(PathStyle style, std::string_view a, std::string_view b) {
    return path_components(style, a) == path_components(style, b);
}

// Whole names are compared, so /tmp/app2 is not within /tmp/app although its text starts the same
// way. A .. counts as an ordinary name, so callers need to pass canonical paths.
bool path_within(PathStyle style, std::string_view path, std::string_view root) {
    auto p = path_components(style, path), r = path_components(style, root);
    if (r.size() > p.size()) return false;
    for (size_t i = 0; i < r.size(); ++i)
        if (p[i] != r[i]) return false;
    return true;
}

std::optional<std::string> last_name(PathStyle style, std::string_view path) {
    auto parts = path_components(style, path);
    if (parts.size() < 2 || parts.back() == "..") return std::nullopt;
    return parts.back();
}

std::optional<std::string> path_extension(PathStyle style, std::string_view path) {
    auto name = last_name(style, path);
    if (!name) return std::nullopt;
    size_t dot = name->rfind('.');
    // notes.tar.GZ gives gz from its last dot; .md has its dot at 0 and gives none, but .a.md has
    // its last one at 2 and gives md.
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return ascii_lower(lossy_utf8(std::string_view(*name).substr(dot + 1)));
}

}  // namespace kova::native
