/*
 * Reads and writes the update settings, a small JSON object in the application's data folder.
 * Reading never reports an error: a missing, unreadable or malformed file gives default settings.
 * Writing returns the system's error instead.
 */
#include "settings.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace kova::update {

std::optional<std::string> update_settings_path(fw::App& app) {
    std::string dir = app.app_data_dir();
    if (dir.empty()) return std::nullopt;
    return dir + "/update.json";
}

Settings parse_settings(std::string_view bytes) {
    // The JSON reader would skip a byte-order mark; the file format has none.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return {};
    // The reader stops at a NUL as at the end of the text; in a file it is text after the value (or inside
    // it), which makes the file invalid.
    if (bytes.find('\0') != std::string_view::npos) return {};
    // The parsed object keeps one value per key, so duplicates have to be counted while parsing.
    // With "auto" given twice the count is 2 and the whole file is refused. Depth 1 limits this to
    // keys of the outermost object.
    int autos = 0, channels = 0;
    nlohmann::json::parser_callback_t count_keys = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (depth == 1 && event == nlohmann::json::parse_event_t::key) {
            if (parsed == "auto") ++autos;
            if (parsed == "channel") ++channels;
        }
        return true;
    };
    try {
        auto doc = nlohmann::json::parse(bytes, count_keys);
        // Past this test both keys exist, so the lookups below insert nothing. Other keys are
        // ignored.
        if (!doc.is_object() || autos != 1 || channels != 1) return {};
        const auto &a = doc["auto"], &c = doc["channel"];
        // One value of the wrong type discards both, so file values are never mixed with defaults.
        if (!a.is_boolean() || !c.is_string()) return {};
        return Settings{a.get<bool>(), c.get<std::string>()};
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

Settings read_update_settings(fw::App& app) {
    auto path = update_settings_path(app);
    if (!path) return {};
    std::ifstream in(*path, std::ios::binary);
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) return {};
    return parse_settings(text.str());
}

std::string normalise_channel(std::string_view channel) { return channel == "preview" ? "preview" : "stable"; }

// The channel is quoted and escaped by the JSON library, which throws if it is not valid UTF-8.
std::string settings_text(const Settings& settings) {
    return std::string("{\"auto\":") + (settings.automatic ? "true" : "false") + ",\"channel\":" +
           nlohmann::json(settings.channel).dump() + "}";
}

namespace {
Error os_error(int code) { return {code, std::strerror(code)}; }
}  // namespace

Status write_settings_file(const std::string& path, const Settings& settings) {
    std::error_code ignored;
    // The error can be ignored because a folder that is still missing makes the open below fail.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return os_error(errno);
    std::string text = settings_text(settings);
    size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text, so the loop goes on from what was accepted. An
        // interrupted call is repeated, and a zero return counts as EIO so the loop cannot spin.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Built before close, which may overwrite errno.
            Error error = os_error(n < 0 ? errno : EIO);
            ::close(fd);
            return error;
        }
        done += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result counts.
    if (::close(fd) != 0) return os_error(errno);
    return {};
}

}  // namespace kova::update
