/*
 * Turns the path of a page request into an asset body, its content type and, for HTML, a content
 * security policy. serve_asset drives the rest: the path is decoded and trimmed, normalised into a
 * key, and expanded into candidate keys that are tried in order against the provider. The content
 * type is judged from the requested path and the bytes, while the policy depends on the key that
 * matched. The functions keep no changing state between calls; their static tables are constant.
 */
#include "page_server.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

namespace kova::fw {

namespace {

// Yields 0 to 15, or -1 for a character that is not a hex digit, which percent_decode takes as
// "not an escape".
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Replaces each maximal ill-formed subsequence with one U+FFFD (the WHATWG decoder's rule, which the
// browsers' and Node's decoders follow), so that "%E2%82" and "%E2%82%AC" differ by one character, not two.
std::string sanitize_utf8(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        unsigned char c = in[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // Stays 0 for bytes that cannot start a sequence (0x80 to 0xC1, 0xF5 to 0xFF); the loop
        // below is then skipped and that one byte is replaced.
        size_t need = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // the range allowed for the next byte
        if (c >= 0xC2 && c <= 0xDF) need = 1;
        else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            if (c == 0xE0) lo = 0xA0;  // no overlong forms
            if (c == 0xED) hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
        }
        size_t j = i + 1;
        size_t got = 0;
        while (got < need && j < in.size()) {
            unsigned char t = in[j];
            if (t < lo || t > hi) break;
            // Only the second byte has a narrowed range; later ones take the full 0x80 to 0xBF.
            lo = 0x80;
            hi = 0xBF;
            ++j;
            ++got;
        }
        if (need > 0 && got == need) out.append(in, i, j - i);
        else out += "\xEF\xBF\xBD";
        // Example: in ED A0 80 the A0 exceeds the limit 0x9F, so ED is replaced alone, then A0 and
        // 80 are each replaced as stray bytes, giving three U+FFFD. Since j is at least i + 1, the
        // loop always advances.
        i = j;  // a byte that broke the sequence starts the next one
    }
    return out;
}

}  // namespace

// Decodes in one pass, so "%2541" becomes "%41" and no further. A malformed or cut-off escape such
// as "%zz" or a final "%4" stays as written, and "+" is not turned into a space.
std::string percent_decode(std::string_view text) {
    std::string raw;
    raw.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                raw.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        raw.push_back(text[i]);
    }
    // Repair waits until all bytes are joined, because one character may span several escapes, as
    // "%E2%82%AC" does.
    return sanitize_utf8(raw);
}

// Drops one trailing slash, decodes, then drops one leading slash: "/docs/a%20b/" gives "docs/a
// b", and "/" gives "index.html". The trailing slash goes before decoding, so an encoded "%2F" at
// the end is not trimmed here.
std::string requested_path(std::string_view url_path) {
    if (!url_path.empty() && url_path.back() == '/') url_path.remove_suffix(1);
    std::string path = percent_decode(url_path);
    if (path.empty()) return "index.html";
    if (path.front() == '/') path.erase(0, 1);
    return path;
}

// Joins the non-empty segments with a single slash before each, so "a//b\c" becomes "/a/b/c".
// Input without segments gives "/".
std::string request_key(std::string_view requested) {
    std::string key;
    size_t start = 0;
    for (size_t i = 0; i <= requested.size(); ++i) {
        // The end of the text counts as a separator, which flushes the last segment; testing it
        // first keeps the index in range.
        if (i == requested.size() || requested[i] == '/' || requested[i] == '\\') {
            if (i > start) {
                key += '/';
                key.append(requested.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return key.empty() ? "/" : key;
}

// Order is precedence: for "/about" the exact key comes first, then "/about.html",
// "/about/index.html" and finally the root page.
std::vector<std::string> candidate_keys(const std::string& key) {
    return {key, key + ".html", key + "/index.html", "/index.html"};
}

static bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string content_type_for(std::string_view requested, const Bytes& body) {
    static const uint8_t wasm_magic[] = {0x00, 0x61, 0x73, 0x6D};
    static const uint8_t png_magic[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto starts = [&](const uint8_t* magic, size_t n) { return body.size() >= n && std::equal(magic, magic + n, body.begin()); };
    // Looks only at the part after the last slash, so the dot in "v1.2/readme" does not count as
    // an extension.
    std::string_view name = requested.substr(requested.find_last_of('/') == std::string_view::npos ? 0 : requested.find_last_of('/') + 1);
    size_t dot = name.find_last_of('.');
    std::string ext(dot == std::string_view::npos ? std::string_view() : name.substr(dot));
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Extensions match in any case, so an SVG is never typed by signature whatever the case of ".svg".
    if (ext != ".svg") {
        // A signature outranks the extension: PNG bytes requested as "x.txt" are typed image/png.
        if (starts(wasm_magic, sizeof wasm_magic)) return "application/wasm";
        if (starts(png_magic, sizeof png_magic)) return "image/png";
    }
    if (ext.empty()) return "text/html";
    static const std::map<std::string, std::string> by_ext = {
        {".html", "text/html"}, {".js", "text/javascript"}, {".mjs", "text/javascript"}, {".css", "text/css"},
        {".json", "application/json"}, {".svg", "image/svg+xml"}, {".txt", "text/plain"}, {".md", "text/markdown"},
        {".ico", "image/vnd.microsoft.icon"}, {".wasm", "application/wasm"}, {".png", "image/png"},
        {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".gif", "image/gif"}, {".webp", "image/webp"},
        {".woff2", "font/woff2"}, {".woff", "font/woff"}, {".ttf", "font/ttf"}, {".otf", "font/otf"},
        {".pdf", "application/pdf"}, {".webmanifest", "application/manifest+json"}, {".zip", "application/zip"},
        {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {".hwp", "application/x-hwp"},
    };
    auto it = by_ext.find(ext);
    return it == by_ext.end() ? "text/html" : it->second;
}

// Parses the policy into directives in their written order, adds the page's script and style
// sources, and joins them again. With "default-src 'self'" and one script source S the result is
// "default-src 'self'; script-src 'self' S".
std::string build_page_csp(const PagePolicy& policy, const std::vector<HashSource>& sources) {
    std::vector<std::pair<std::string, std::vector<std::string>>> directives;
    // The returned pointer lasts only until the next emplace_back on directives, which may move
    // the elements.
    auto find = [&](const std::string& name) -> std::vector<std::string>* {
        for (auto& d : directives)
            if (d.first == name) return &d.second;
        return nullptr;
    };
    std::string_view csp = policy.csp;
    size_t start = 0;
    while (start <= csp.size()) {
        size_t end = csp.find(';', start);
        if (end == std::string_view::npos) end = csp.size();
        std::string_view part = csp.substr(start, end - start);
        while (!part.empty() && std::isspace(static_cast<unsigned char>(part.front()))) part.remove_prefix(1);
        while (!part.empty() && std::isspace(static_cast<unsigned char>(part.back()))) part.remove_suffix(1);
        if (!part.empty()) {
            std::vector<std::string> words;
            std::istringstream in{std::string(part)};
            for (std::string w; in >> w;) words.push_back(w);
            std::string name = words.front();
            words.erase(words.begin());
            if (auto* existing = find(name)) *existing = std::move(words);  // a repeated name keeps its later sources
            else directives.emplace_back(std::move(name), std::move(words));
        }
        start = end + 1;
    }
    auto exempt = [&](const std::string& name) {
        return std::find(policy.exempt.begin(), policy.exempt.end(), name) != policy.exempt.end();
    };
    for (auto kind : {HashSource::Kind::Script, HashSource::Kind::Style}) {
        std::string name = kind == HashSource::Kind::Script ? "script-src" : "style-src";
        std::vector<std::string> add;
        for (const auto& s : sources)
            if (s.kind == kind) add.push_back(s.text);
        // Without sources of this kind, or when the directive is exempt, its list stays as the
        // policy wrote it and no directive is created.
        if (add.empty() || exempt(name)) continue;
        auto* list = find(name);
        if (!list) {
            directives.emplace_back(name, std::vector<std::string>{});
            list = &directives.back().second;
        }
        // Once script-src or style-src exists, browsers stop consulting default-src for that kind,
        // so 'self' is needed for the application's own files to load.
        if (std::find(list->begin(), list->end(), "'self'") == list->end()) list->push_back("'self'");
        list->insert(list->end(), add.begin(), add.end());
    }
    std::string out;
    for (const auto& [name, list] : directives) {
        if (!out.empty()) out += "; ";
        out += name;
        for (const auto& s : list) out += " " + s;
    }
    return out;
}

// The first key with a body wins; nullopt means that even "/index.html" was not found.
std::optional<ServedAsset> serve_asset(const AssetProvider& provider, const PagePolicy& policy, std::string_view url_path) {
    std::string requested = requested_path(url_path);
    for (const auto& key : candidate_keys(request_key(requested))) {
        auto body = provider.get(key);
        if (!body) continue;
        ServedAsset out;
        out.served_key = key;
        out.content_type = content_type_for(requested, *body);
        // Tests the matched key, not the request, so "/about" served from "/about.html" still gets
        // its policy.
        if (ends_with(key, ".html")) out.csp = build_page_csp(policy, provider.page_csp_sources(key));
        // The body is moved last, because content_type_for has to read its bytes first.
        out.body = std::move(*body);
        return out;
    }
    return std::nullopt;
}

}  // namespace kova::fw
