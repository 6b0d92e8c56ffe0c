/*
 * Checks the manifest from the outside in: the JSON object first, then site, build and files, then
 * each entry of files. The first fault goes to refuse, which throws, so each step may rely on the
 * ones before it. An empty files object passes.
 */
#include "remote_manifest_check.hpp"

#include <nlohmann/json.hpp>

#include <regex>
#include <stdexcept>
#include <string>

namespace kova::assetgen {

namespace {

// Being noreturn, it lets callers use an iterator right after its check.
[[noreturn]] void refuse(const std::string& why) { throw std::runtime_error("/kova-remote.json: " + why); }

bool is_sha256_text(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

void check_remote_manifest(std::string_view text) {
    // The last argument turns parse exceptions off; broken JSON, or text after the object, comes
    // back as a discarded value.
    auto doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) refuse("not one JSON object");
    auto site = doc.find("site");
    // The program fetches over https only, from "<site>/v/…" with trailing "/" of site dropped.
    static const std::regex origin("https://[^/?#\\s]+/*");
    // regex_match must cover the whole string, so a path, query or fragment after the host is
    // refused while trailing slashes pass.
    if (site == doc.end() || !site->is_string() || !std::regex_match(site->get<std::string>(), origin))
        refuse("site must be an https origin");
    auto build = doc.find("build");
    if (build == doc.end() || !build->is_string()) refuse("build must be a string");
    auto files = doc.find("files");
    if (files == doc.end() || !files->is_object()) refuse("files must be an object");
    for (const auto& [path, entry] : files->items()) {
        if (!entry.is_object()) refuse(path + ": not an object");
        auto size = entry.find("size");
        // 12 and 0 pass; -1 and 12.0 are held as other number types and are refused.
        if (size == entry.end() || !size->is_number_unsigned()) refuse(path + ": size must be a whole number of bytes");
        auto sha = entry.find("sha256");
        if (sha == entry.end() || !sha->is_string() || !is_sha256_text(sha->get<std::string>()))
            refuse(path + ": sha256 must be 64 lower-case hex digits");
    }
}

}  // namespace kova::assetgen
