/*
 * Turns the text of a release manifest into a checked Release, or into an error that names the
 * faulty field. parse_manifest reads version, notes and date from the top level, then picks the
 * object that holds the URL and signature, and stops at the first fault. Each string member goes
 * through text_field, whose answer has three states: a fault, absent, or a value. The signature is
 * only copied here; its content is not examined.
 */
#include "manifest.hpp"

#include <nlohmann/json.hpp>

namespace kova::updater {

namespace {

using Json = nlohmann::json;

// Reads two digits at the given position, or gives nothing when the text ends too early or either
// character is no digit. For example, position 5 of "2026-01" gives 1.
std::optional<int> two(std::string_view s, size_t at) {
    if (at + 2 > s.size() || s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9') return std::nullopt;
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

// A string member, absent (nothing), or a type fault described as the JSON reader would.
Result<std::optional<std::string>> text_field(const Json& obj, const char* key) {
    auto it = obj.find(key);
    // An explicit null counts as absent, so "notes": null is no type fault.
    if (it == obj.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string()) return fail(std::string("invalid type: `") + key + "` must be a string, not " + it->type_name());
    return std::optional<std::string>{it->get<std::string>()};
}

}  // namespace

std::string platform_key() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#elif defined(__i386__)
    return "linux-i686";
#else
    return "linux-unknown";
#endif
}

bool is_rfc3339(std::string_view s) {
    // The shortest form is 19 characters of date and time plus a "Z". This check also keeps the
    // fixed indexes up to 18 in range.
    if (s.size() < 20) return false;
    for (size_t i : {0u, 1u, 2u, 3u})
        if (s[i] < '0' || s[i] > '9') return false;
    int year = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
    auto month = two(s, 5), day = two(s, 8), hour = two(s, 11), minute = two(s, 14), second = two(s, 17);
    if (s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't') || s[13] != ':' || s[16] != ':') return false;
    if (!month || !day || !hour || !minute || !second) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (*month < 1 || *month > 12) return false;
    // Century years are leap years only when divisible by 400: 2000 is one, 1900 is not.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int days = kDays[*month - 1] + (*month == 2 && leap ? 1 : 0);
    // Second 60 is let through for leap seconds, whatever the hour and minute.
    if (*day < 1 || *day > days || *hour > 23 || *minute > 59 || *second > 60) return false;
    size_t i = 19;
    if (i < s.size() && s[i] == '.') {
        size_t start = ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == start) return false;
    }
    if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) return i + 1 == s.size();
    // A numeric offset is exactly six characters, as in "+09:00". The length is compared first, so
    // the reads after it stay inside the text.
    if (i + 6 != s.size() || (s[i] != '+' && s[i] != '-') || s[i + 3] != ':') return false;
    auto oh = two(s, i + 1), om = two(s, i + 4);
    return oh && om && *oh <= 23 && *om <= 59;
}

Result<Release> parse_manifest(std::string_view text, const std::string& platform) {
    Json doc;
    try {
        doc = Json::parse(text);
    } catch (const Json::exception& e) {
        return fail(e.what());
    }
    if (!doc.is_object()) {
        return fail(std::string("invalid type: the manifest must be a JSON object, not ") + doc.type_name());
    }
    Release r;
    auto version = text_field(doc, "version");
    // "name" is consulted only when "version" is absent or null. A "version" of the wrong type
    // keeps its fault and is not covered up by "name".
    if (version.ok() && !*version) version = text_field(doc, "name");
    if (!version) return version.error();
    if (!*version) return fail("missing field `version`");
    if (!semver::parse(**version)) return fail("invalid value for `version`: " + **version);
    r.version = **version;
    auto notes = text_field(doc, "notes");
    if (!notes) return notes.error();
    r.notes = *notes;
    auto pub_date = text_field(doc, "pub_date");
    if (!pub_date) return pub_date.error();
    r.pub_date = *pub_date;
    if (r.pub_date && !is_rfc3339(*r.pub_date)) return fail("invalid value for `pub_date`: " + *r.pub_date);

    // Without "platforms" the URL and signature come from the top level. Once "platforms" is
    // present, only the platform's own entry counts, with no way back to the top level.
    const Json* entry = &doc;
    if (auto p = doc.find("platforms"); p != doc.end() && !p->is_null()) {
        if (!p->is_object()) return fail(std::string("invalid type: `platforms` must be an object, not ") + p->type_name());
        auto e = p->find(platform);
        if (e == p->end() || !e->is_object())
            return fail("the platform `" + platform + "` was not found on the response `platforms` object");
        entry = &*e;
    }
    auto url = text_field(*entry, "url");
    if (!url) return url.error();
    if (!*url) return fail("the `url` field was not set on the updater response");
    auto signature = text_field(*entry, "signature");
    if (!signature) return signature.error();
    if (!*signature) return fail("the `signature` field was not set on the updater response");
    r.url = **url;
    r.signature = **signature;
    return r;
}

}  // namespace kova::updater
