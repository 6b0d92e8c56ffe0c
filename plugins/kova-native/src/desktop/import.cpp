#include "import.hpp"

#include <chrono>
#include <optional>

#include "../lib/allowed.hpp"
#include "../lib/native.hpp"
#include "../lib/payload.hpp"
#include "../lib/text.hpp"
#include "fs.hpp"
#include "methods.hpp"
#include "register_ops.hpp"

namespace kova::native {

namespace {

struct MimeRow {
    std::string_view key, mime;
};

constexpr MimeRow kMimes[] = {
    {"md", "text/markdown"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"hwpx", "application/hwp+zip"},
    {"pdf", "application/pdf"},
    {"doc", "application/msword"},
    {"xls", "application/vnd.ms-excel"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"hwp", "application/x-hwp"},
    {"csv", "text/csv"},
    {"txt", "text/plain"},
};

// Paths reach the page inside texts, which must stay valid UTF-8.
std::string shown(std::string_view path) { return lossy_utf8(path); }

}  // namespace

std::string mime_for_name(std::string_view name) {
    size_t dot = name.rfind('.');
    std::string key = ascii_lower(dot == std::string_view::npos ? name : name.substr(dot + 1));
    for (const auto& row : kMimes)
        if (row.key == key) return std::string(row.mime);
    return {};
}

namespace {

enum class Refusal { kNone, kNetwork };

// The path the open check lets `path` reach (as received or canonical), or nothing.
std::optional<std::string> admitted(fw::App& app, const std::string& path, Refusal& why) {
    why = Refusal::kNone;
    // "/etc/passwd\0.txt" would be checked as a .txt and opened as /etc/passwd.
    if (holds_nul(path)) return std::nullopt;
    auto& allowed = app.state<Allowed>();
    if (allowed.is_allowed_key(path)) return path;
    // Refused before anything opens it: a share is reached only through a path the user handed over.
    if (is_network_path(kHostStyle, path)) {
        why = Refusal::kNetwork;
        return std::nullopt;
    }
    // Every further test looks at the file the path finally reaches, and that file is what gets recorded:
    // a link named innocent.txt is judged by its target.
    auto canonical = canonicalize(path);
    if (!canonical) {
        // A missing document of a kind the suite opens says why it cannot be opened.
        if (auto ext = path_extension(kHostStyle, path); ext && app.state<Native>().extensions.get().count(*ext) &&
            is_recent_path(app, path, path))
            return path;
        return std::nullopt;
    }
    if (is_canonical_in_app_temp_dir(app, *canonical) || allowed.is_allowed_path(*canonical)) return *canonical;
    // Otherwise only a document the user handed over in an earlier run: one on the recent list.
    if (auto ext = path_extension(kHostStyle, *canonical); ext && app.state<Native>().extensions.get().count(*ext) &&
        is_recent_path(app, path, *canonical))
        return *canonical;
    return std::nullopt;
}

}  // namespace

Outcome check_import_uri(fw::App& app, const std::string& path) {
    Refusal why;
    if (auto file = admitted(app, path, why)) return file_info(app, *file);
    if (why == Refusal::kNetwork) return Outcome::failure("네트워크 경로는 [열기]로 직접 골라야 합니다: " + shown(path), "not-allowed");
    return Outcome::failure("이 파일은 열 수 없습니다: " + shown(path), "not-allowed");
}

bool may_open(fw::App& app, const std::string& path) {
    Refusal why;
    return admitted(app, path, why).has_value();
}

Outcome file_info(fw::App& app, const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    auto canonical = canonicalize(path);
    if (!canonical) return Outcome::failure(shown(path) + ": " + canonical.error().message);
    auto st = metadata(*canonical);
    if (!st) return Outcome::failure(st.error().message);
    if (!S_ISREG(st->st_mode)) return Outcome::failure("파일이 아닙니다: " + shown(path));

    app.state<Allowed>().allow_path(*canonical);
    // A save that was killed midway left its copy beside the document; the document itself is whole.
    remove_left_over(*canonical, app.state<Native>().write_locks);

    Json record = Json::object();
    record["path"] = display_path(kHostStyle, *canonical);
    auto name = last_name(kHostStyle, *canonical);
    record["name"] = name ? shown(*name) : std::string("document");
    record["size"] = static_cast<uint64_t>(st->st_size);
    record["mime"] = mime_for_name(record["name"].get_ref<const std::string&>());
    // Linux has no read-only attribute: a file without any write permission bit stands for it.
    record["writable"] = (st->st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    record["ms"] = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    return Outcome::success(std::move(record));
}

Outcome import_uri_method(fw::App& app, const Json& payload) {
    auto uri = json_str_arg(payload, "uri");
    if (!uri) return Outcome::failure("uri 가 없습니다", "bad-request");
    return check_import_uri(app, file_uri_to_path(kHostStyle, *uri));
}

}  // namespace kova::native
