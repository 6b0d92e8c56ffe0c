/*
 * Answers which program opens an extension by looking keys up in a registry hive.
 * registry_assoc_query builds a closure that first settles the program identifier and then, for
 * the friendly name, goes from the identifier's keys to its open command and on to the key of the
 * program that command starts. Values read from the hive pass through shell_text, so a blank or
 * oversized one counts as absent and the search moves to the next place.
 */
#include "assoc_query.hpp"

#include "lib/text.hpp"

namespace kova::shellreg {

namespace {

constexpr size_t kBufferUnits = 1024;

// Counts lead bytes, so C3 A9 gives 1 unit and F0 9F 98 80 gives 2. The input must be valid UTF-8,
// which is why shell_text repairs the text first.
size_t utf16_units(std::string_view utf8) {
    size_t units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) == 0x80) continue;
        units += c >= 0xF0 ? 2 : 1;  // four-byte sequences need a surrogate pair
    }
    return units;
}

// A missing key, a missing value and a value shell_text refuses look the same to the caller, which
// then tries its next source.
std::optional<std::string> value_of(const registry::Hive& hive, const std::string& key, std::string_view name) {
    auto k = hive.open(key);
    if (!k) return std::nullopt;
    auto v = k->get(name);
    if (!v) return std::nullopt;
    return shell_text(*v);
}

// The program an open command starts: the quoted first word, or everything up to the first blank.
std::string program_of(std::string_view command) {
    size_t start = command.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    command.remove_prefix(start);
    if (command.front() == '"') {
        size_t end = command.find('"', 1);
        // For `"a b" x` the closing quote is at 4, so 3 characters from index 1 give `a b`.
        // Without a closing quote the rest of the string is taken.
        return std::string(command.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
    }
    return std::string(command.substr(0, command.find_first_of(" \t")));
}

std::string file_name_of(std::string_view path) {
    size_t cut = path.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

}  // namespace

std::optional<std::string> shell_text(std::string_view raw) {
    // Without a NUL, find gives npos and substr keeps the whole text.
    raw = raw.substr(0, raw.find('\0'));
    std::string text = native::lossy_utf8(raw);
    // Measured before trimming, so outer blanks count too; 1023 units still pass.
    if (utf16_units(text) >= kBufferUnits) return std::nullopt;  // no room for the terminating NUL
    std::string trimmed(native::trim_unicode_space(text));
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

AssocQuery registry_assoc_query(registry::Hive hive) {
    // The closure holds its own Hive object, so it can outlive this call.
    return [hive](std::string_view ext, AssocString kind) -> std::optional<std::string> {
        // A name that would reach another key, or none at all, is no association.
        if (ext.empty() || ext.find('\\') != std::string_view::npos || ext.find('\0') != std::string_view::npos)
            return std::nullopt;
        std::string dotted = "." + std::string(ext);
        std::optional<std::string> progid = value_of(
            hive, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\" + dotted + "\\UserChoice", "ProgId");
        if (!progid) progid = value_of(hive, "Software\\Classes\\" + dotted, "");
        if (!progid || kind == AssocString::ProgId) return progid;

        std::string key = "Software\\Classes\\" + *progid;
        if (auto name = value_of(hive, key + "\\shell\\open", "FriendlyAppName")) return name;
        if (auto name = value_of(hive, key, "FriendlyAppName")) return name;
        auto command = value_of(hive, key + "\\shell\\open\\command", "");
        if (!command) return std::nullopt;
        // `"C:\Apps\Edit.exe" "%1"` comes down to Edit.exe, the key name looked up under
        // Applications.
        std::string program = file_name_of(program_of(*command));
        if (program.empty()) return std::nullopt;
        return value_of(hive, "Software\\Classes\\Applications\\" + program, "FriendlyAppName");
    };
}

}  // namespace kova::shellreg
