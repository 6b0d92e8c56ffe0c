/*
 * Registers the program with a freedesktop desktop, makes it the default for document types, and
 * undoes both. Installing writes launcher entries, icons and a MIME package under the data folder;
 * the defaults are set and queried by running xdg-mime. A JSON record ties the steps together:
 * installing and setting defaults load it, add what they created or replaced, and save it, and
 * removal reads it to put mimeapps.list back and delete the created paths before dropping the
 * record. One table links extensions to MIME types throughout.
 */
#include "freedesktop.hpp"

#include <glib.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "file_types.hpp"
#include "identity.hpp"
#include "launchers.hpp"
#include "shell.hpp"

namespace kova::shellreg {

namespace fs = std::filesystem;

namespace {

// Keys are lower case without a dot. Several extensions can share a type, as md and markdown do,
// so code that works by type has to drop repeats. The types for hwp, hwpx, hml, cell, show and the
// jtd family are defined in mime_package; a change of spelling must be made in both places.
constexpr std::pair<std::string_view, std::string_view> kMimeTypes[] = {
    {"hwp", "application/x-hwp"},
    {"hwpx", "application/hwp+zip"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"dotx", "application/vnd.openxmlformats-officedocument.wordprocessingml.template"},
    {"docm", "application/vnd.ms-word.document.macroEnabled.12"},
    {"dotm", "application/vnd.ms-word.template.macroEnabled.12"},
    {"doc", "application/msword"},
    {"dot", "application/msword-template"},
    {"md", "text/markdown"},
    {"markdown", "text/markdown"},
    {"mdown", "text/markdown"},
    {"mkd", "text/markdown"},
    {"mkdn", "text/markdown"},
    {"mdwn", "text/markdown"},
    {"mdtxt", "text/markdown"},
    {"mdtext", "text/markdown"},
    {"mdx", "text/markdown"},
    {"jtd", "application/x-js-taro"},
    {"jtt", "application/x-js-taro"},
    {"jtdc", "application/x-js-taro"},
    {"jttc", "application/x-js-taro"},
    {"odt", "application/vnd.oasis.opendocument.text"},
    {"ott", "application/vnd.oasis.opendocument.text-template"},
    {"txt", "text/plain"},
    {"rtf", "application/rtf"},
    {"html", "text/html"},
    {"htm", "text/html"},
    {"hml", "application/x-hwpml"},
    {"cell", "application/x-hancell"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"xlsm", "application/vnd.ms-excel.sheet.macroEnabled.12"},
    {"xlsb", "application/vnd.ms-excel.sheet.binary.macroEnabled.12"},
    {"xltx", "application/vnd.openxmlformats-officedocument.spreadsheetml.template"},
    {"xltm", "application/vnd.ms-excel.template.macroEnabled.12"},
    {"xls", "application/vnd.ms-excel"},
    {"xlt", "application/vnd.ms-excel"},
    {"csv", "text/csv"},
    {"tsv", "text/tab-separated-values"},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"ots", "application/vnd.oasis.opendocument.spreadsheet-template"},
    {"show", "application/x-hanshow"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"pptm", "application/vnd.ms-powerpoint.presentation.macroEnabled.12"},
    {"ppsx", "application/vnd.openxmlformats-officedocument.presentationml.slideshow"},
    {"ppsm", "application/vnd.ms-powerpoint.slideshow.macroEnabled.12"},
    {"potx", "application/vnd.openxmlformats-officedocument.presentationml.template"},
    {"potm", "application/vnd.ms-powerpoint.template.macroEnabled.12"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pps", "application/vnd.ms-powerpoint"},
    {"pot", "application/vnd.ms-powerpoint"},
    {"odp", "application/vnd.oasis.opendocument.presentation"},
    {"otp", "application/vnd.oasis.opendocument.presentation-template"},
    {"thmx", "application/vnd.ms-officetheme"},
    {"pdf", "application/pdf"},
};

// The sizes desktops ask the hicolor theme for.
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// Marks an entry in mimeapps.list as ours when defaults are set back.
constexpr std::string_view kOurPrefix = "com.veltrima.suite.";

// What the registration added, relative to the data folder, and what "make default" replaced.
constexpr const char* kRecordName = "com.veltrima.suite/desktop-registration.json";

// Lies outside the three folders present_paths walks, so the record does not list itself among the
// created paths.
fs::path record_path(const DesktopEnv& env) { return env.data_home / kRecordName; }
fs::path mimeapps_path(const DesktopEnv& env) { return env.config_home / "mimeapps.list"; }
// update-mime-database reads its source packages from mime/packages under the database folder.
fs::path package_path(const DesktopEnv& env) { return env.data_home / "mime" / "packages" / "com.veltrima.suite.xml"; }
fs::path entry_path(const DesktopEnv& env, std::string_view product) {
    return env.data_home / "applications" / application_entry_name(product);
}
// Size 48 gives icons/hicolor/48x48/apps/ plus the product's app_id and ".png"; the icon theme
// finds an image by its size folder and by that name.
fs::path icon_path(const DesktopEnv& env, int size, std::string_view product) {
    std::string dim = std::to_string(size) + "x" + std::to_string(size);
    return env.data_home / "icons" / "hicolor" / dim / "apps" / (docwin::product_identity(product).app_id + ".png");
}

// Absent means the file could not be opened or read, while an empty file gives an empty string.
// The record relies on the difference to tell "no mimeapps.list" from an empty one.
std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

// mimeapps.list may hold bytes that are not valid UTF-8, on which the JSON dump would throw. As
// hex they survive exactly: "A" and a newline become "410a".
std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The inverse of hex, for text that hex wrote. It takes two digits at a time, so an odd last digit
// is ignored.
std::string unhex(std::string_view text) {
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) out += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
    return out;
}

// What removal needs to undo the registration, kept on disk between runs. The set and the map grow
// over repeated calls, mimeapps_before keeps its first value, and mimeapps_after is replaced at
// each change of defaults.
struct Record {
    std::set<std::string> created;                // paths under the data folder that were not there before
    std::map<std::string, std::string> defaults;  // type -> the entry that was its default ("" for none)
    // Two levels: the outer one is empty while no change of defaults was recorded, the inner one
    // when the file did not exist before the first change.
    std::optional<std::optional<std::string>> mimeapps_before;  // the file's bytes before our first change
    std::optional<std::string> mimeapps_after;                  // its bytes after our last change
};

// A missing or malformed record reads as an empty one, and members of the wrong type are passed
// over, so callers need no error path.
Record load_record(const DesktopEnv& env) {
    Record r;
    auto text = read_file(record_path(env));
    if (!text) return r;
    auto doc = nlohmann::json::parse(*text, nullptr, false);
    if (!doc.is_object()) return r;
    if (auto it = doc.find("created"); it != doc.end() && it->is_array())
        for (const auto& p : *it)
            if (p.is_string()) r.created.insert(p.get<std::string>());
    if (auto it = doc.find("defaults"); it != doc.end() && it->is_object())
        for (const auto& [type, entry] : it->items())
            if (entry.is_string()) r.defaults[type] = entry.get<std::string>();
    // The conditional has type optional<string>, so a JSON null still sets the outer optional,
    // with an empty inner one: defaults were changed and there was no file before.
    if (auto it = doc.find("mimeapps_before"); it != doc.end())
        r.mimeapps_before = it->is_string() ? std::optional<std::string>(unhex(it->get<std::string>())) : std::nullopt;
    if (auto it = doc.find("mimeapps_after"); it != doc.end() && it->is_string()) r.mimeapps_after = unhex(it->get<std::string>());
    return r;
}

Status save_record(const DesktopEnv& env, const Record& r) {
    nlohmann::json doc = nlohmann::json::object();
    doc["created"] = std::vector<std::string>(r.created.begin(), r.created.end());
    doc["defaults"] = r.defaults;
    // The member is left out when no change was recorded and null when there was no file;
    // load_record tells the two apart by whether the member is present.
    if (r.mimeapps_before) doc["mimeapps_before"] = *r.mimeapps_before ? nlohmann::json(hex(**r.mimeapps_before)) : nlohmann::json(nullptr);
    if (r.mimeapps_after) doc["mimeapps_after"] = hex(*r.mimeapps_after);
    std::error_code ec;
    fs::create_directories(record_path(env).parent_path(), ec);
    return write_file_whole(record_path(env), doc.dump(1) + "\n");
}

// Every path under the folders the registration writes in, the folders themselves included.
std::set<std::string> present_paths(const DesktopEnv& env) {
    // Paths are relative to the data folder, with "." for the folder itself. install_on_desktop
    // compares a set from before its writes with one from after to learn what is new.
    std::set<std::string> out;
    std::error_code ec;
    if (fs::exists(env.data_home, ec)) out.insert(".");
    for (const char* root : {"applications", "mime", "icons"}) {
        fs::path top = env.data_home / root;
        // symlink_status does not follow links, so a root that is a symbolic link is neither
        // listed nor walked, and what lies behind it is not recorded as created.
        if (!fs::is_directory(fs::symlink_status(top, ec))) continue;
        out.insert(root);
        // increment(ec) stands in for ++, which would throw; an error ends the walk with the paths
        // found so far.
        for (auto it = fs::recursive_directory_iterator(top, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            out.insert(fs::relative(it->path(), env.data_home, ec).string());
    }
    return out;
}

// The desktop's own tools, where installed; what they print is of no use to the user here.
void refresh_caches(const DesktopEnv& env) {
    // A tool runs if its folder exists and the program is found. Exit statuses are ignored, so a
    // failed refresh does not fail the registration.
    std::error_code ec;
    fs::path apps = env.data_home / "applications", mime = env.data_home / "mime", icons = env.data_home / "icons" / "hicolor";
    // Rebuilds the index from MIME types to desktop entries.
    if (fs::is_directory(apps, ec) && shell::has_program("update-desktop-database"))
        shell::run_program({"update-desktop-database", "-q", apps.string()});
    // Compiles the XML packages into the files that type lookups read, such as globs2.
    if (fs::is_directory(mime / "packages", ec) && shell::has_program("update-mime-database"))
        shell::run_program({"update-mime-database", mime.string()});
    // -t accepts a theme folder without index.theme, as a user's own hicolor folder often is; -f
    // rebuilds even a cache that looks up to date.
    if (fs::is_directory(icons, ec) && shell::has_program("gtk-update-icon-cache"))
        shell::run_program({"gtk-update-icon-cache", "-q", "-t", "-f", icons.string()});
}

// The product icon beside the executable: an .ico file holding one PNG image.
std::optional<std::string> product_png(std::string_view exe_path, std::string_view product) {
    auto ico = read_file(docwin::icon_path_beside(exe_path, "products/" + std::string(product) + ".ico"));
    // 22 bytes are the 6-byte file header plus one 16-byte directory entry. The last field read
    // below ends at 6 + 12 + 4 = 22, so the reads stay inside the data.
    if (!ico || ico->size() < 22) return std::nullopt;
    // Assembles a little-endian number byte by byte, whatever the host's byte order or the
    // alignment: 16 00 00 00 in hex gives 22. Widening before the shift keeps the top byte out of
    // the sign bit of an int.
    auto u32 = [&](size_t at) {
        const auto* b = reinterpret_cast<const unsigned char*>(ico->data() + at);
        return static_cast<size_t>(b[0]) | static_cast<size_t>(b[1]) << 8 | static_cast<size_t>(b[2]) << 16 | static_cast<size_t>(b[3]) << 24;
    };
    // Within the directory entry, the image size is at byte 8 and its offset from the start of the
    // file at byte 12.
    size_t size = u32(6 + 8), offset = u32(6 + 12);
    // Testing the offset first keeps the subtraction from wrapping; adding offset and size could
    // overflow where size_t has 32 bits.
    if (offset > ico->size() || size > ico->size() - offset) return std::nullopt;
    return ico->substr(offset, size);
}

// Pixels lie row by row without padding, four bytes each in the order R, G, B, A, so px holds w *
// h * 4 bytes. Colours are not premultiplied by alpha.
struct Rgba {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
};

std::optional<Rgba> decode(const std::string& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;
    // Must be set before PNG_IMAGE_SIZE is used, as the size depends on the format. libpng
    // converts palette, grey and 16-bit images to this layout.
    image.format = PNG_FORMAT_RGBA;
    Rgba out{static_cast<int>(image.width), static_cast<int>(image.height), {}};
    out.px.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without gaps, which is the layout scaled and encode
    // expect.
    if (!png_image_finish_read(&image, nullptr, out.px.data(), 0, nullptr)) return std::nullopt;
    return out;
}

// Each target pixel the average of the source pixels it covers, weighted by their alpha.
Rgba scaled(const Rgba& src, int size) {
    Rgba out{size, size, std::vector<unsigned char>(static_cast<size_t>(size) * size * 4)};
    // Source pixels per target pixel: 256 down to 48 gives 5.33, while 16 up to 24 gives 0.67.
    double fx = static_cast<double>(src.w) / size, fy = static_cast<double>(src.h) / size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // From 256 to 48, target column 1 covers source columns 5 to 9: x0 = 5 and x1 = 10,
            // exclusive. From 16 to 24, column 0 would get x1 = 0 and cover nothing; the max makes
            // it 1, so enlarging repeats source pixels.
            int x0 = static_cast<int>(x * fx), x1 = std::max(x0 + 1, static_cast<int>((x + 1) * fx));
            int y0 = static_cast<int>(y * fy), y1 = std::max(y0 + 1, static_cast<int>((y + 1) * fy));
            // The first three hold colour times alpha and the last the alpha itself, from 0 to 1.
            double sum[4] = {0, 0, 0, 0};
            int n = 0;
            for (int sy = y0; sy < y1 && sy < src.h; ++sy)
                for (int sx = x0; sx < x1 && sx < src.w; ++sx) {
                    const unsigned char* p = &src.px[(static_cast<size_t>(sy) * src.w + sx) * 4];
                    double a = p[3] / 255.0;
                    for (int k = 0; k < 3; ++k) sum[k] += p[k] * a;
                    sum[3] += a;
                    ++n;
                }
            unsigned char* q = &out.px[(static_cast<size_t>(y) * size + x) * 4];
            // Dividing by the summed alpha undoes the weighting. One opaque red and one
            // transparent black pixel give full red, not a darkened edge. A wholly transparent
            // area has a sum of 0 and is written as black.
            for (int k = 0; k < 3; ++k) q[k] = sum[3] > 0 ? static_cast<unsigned char>(std::lround(sum[k] / sum[3])) : 0;
            // Alpha is averaged over the covered pixels, transparent ones included: in the red and
            // black case 255 * 1 / 2 rounds to 128.
            q[3] = n ? static_cast<unsigned char>(std::lround(255 * sum[3] / n)) : 0;
        }
    return out;
}

std::optional<std::string> encode(const Rgba& img) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(img.w);
    image.height = static_cast<png_uint_32>(img.h);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng just reports the size needed; the second call then writes into a
    // buffer of that size, and the resize cuts it to the bytes written.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, img.px.data(), 0, nullptr)) return std::nullopt;
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, img.px.data(), 0, nullptr)) return std::nullopt;
    out.resize(size);
    return out;
}

// Creates missing parent folders first, and reports a failure there with the system's code and
// message instead of trying the write.
Status write_under(const fs::path& file, const std::string& text) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return Error{ec.value(), ec.message()};
    return write_file_whole(file, text);
}

Status install_icons(const DesktopEnv& env, std::string_view product) {
    auto png = product_png(env.exe_path, product);
    auto image = png ? decode(*png) : std::nullopt;
    if (!image) {
        std::fprintf(stderr, "[kova-app] 제품 아이콘을 읽지 못했습니다: %s\n", std::string(product).c_str());
        return {};  // the entry still works, with the desktop's generic icon
    }
    // A size that cannot be encoded is skipped, but a failed write ends the installation of icons,
    // since it concerns the target folder and not the picture.
    for (int size : kIconSizes) {
        // When the source already has the wanted size its PNG bytes are written unchanged, which
        // spares a decode and encode round.
        auto bytes = size == image->w && size == image->h ? png : encode(scaled(*image, size));
        if (!bytes) continue;
        if (Status written = write_under(icon_path(env, size, product), *bytes); !written.ok()) return written;
    }
    return {};
}

// The first run of a default-apps line's value: the entry the desktop uses.
std::string first_entry(std::string_view value) { return std::string(value.substr(0, value.find(';'))); }

// The value of the type's line under [Default Applications], as written; empty when there is none.
std::string default_line(const std::string& text, const std::string& type) {
    // Tracks the section, because the same type can also have a line under [Added Associations],
    // which is not its default.
    bool in_defaults = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The "=" in the match below keeps application/vnd.ms-excel from also matching
        // application/vnd.ms-excel.sheet.macroEnabled.12. For "text/plain=a.desktop;b.desktop;"
        // the result is "a.desktop;b.desktop;".
        if (!line.empty() && line[0] == '[') in_defaults = line.rfind("[Default Applications]", 0) == 0;
        else if (in_defaults && line.rfind(type + "=", 0) == 0) return line.substr(type.size() + 1);
    }
    return {};
}

// mimeapps.list with the [Default Applications] line of each type set back: `entries` maps a type to the
// value it had, or to "" when it had none (the line goes). Other lines keep their bytes.
std::string restore_defaults(const std::string& text, const std::map<std::string, std::string>& entries) {
    std::string out;
    bool in_defaults = false;
    std::istringstream lines(text);
    std::string line;
    // getline drops the newlines and does not tell whether the last line had one, so that is noted
    // here for the rejoining.
    bool ends_with_newline = !text.empty() && text.back() == '\n';
    std::vector<std::string> kept;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] == '[') in_defaults = line.rfind("[Default Applications]", 0) == 0;
        else if (in_defaults) {
            size_t eq = line.find('=');
            if (eq != std::string::npos) {
                auto it = entries.find(line.substr(0, eq));
                // A line goes back just while its first entry is still ours; a default the user
                // has chosen since then stays as it is.
                if (it != entries.end() && first_entry(line.substr(eq + 1)).rfind(kOurPrefix, 0) == 0) {
                    // Skipping push_back removes the line, for a type that had no default before.
                    if (it->second.empty()) continue;
                    // The recorded value is the whole list as written, so "a.desktop;b.desktop;"
                    // comes back with both entries.
                    line = it->first + "=" + it->second;
                }
            }
        }
        kept.push_back(line);
    }
    for (size_t i = 0; i < kept.size(); ++i) out += kept[i] + (i + 1 < kept.size() || ends_with_newline ? "\n" : "");
    return out;
}

void restore_mimeapps(const DesktopEnv& env, const Record& r) {
    // No change of defaults was recorded, so the file is not ours to touch.
    if (!r.mimeapps_before) return;
    fs::path file = mimeapps_path(env);
    auto now = read_file(file);
    // Untouched since our last change: exactly the bytes from before our first.
    if (r.mimeapps_after && now == r.mimeapps_after) {
        // With no file before our first change, restoring means deleting the one that came into
        // being since.
        if (*r.mimeapps_before) (void)write_file_whole(file, **r.mimeapps_before);
        else ::unlink(file.c_str());
        return;
    }
    // Changed by someone since: only our own defaults go back.
    if (now) (void)write_file_whole(file, restore_defaults(*now, r.defaults));
}

void remove_created(const DesktopEnv& env, const std::set<std::string>& created) {
    // Generated files of a MIME database that now serves other packages too stay.
    std::error_code ec;
    // Our own package must be gone by now, or it would count as another's; remove_from_desktop
    // unlinks it first. is_empty returns false on an error, so the ec test keeps a missing folder
    // from counting as one with packages in it.
    bool other_packages = !fs::is_empty(env.data_home / "mime" / "packages", ec) && !ec;
    // A path sorts after its own prefix, so in reverse order mime/packages/x.xml comes before
    // mime/packages, and the folder can be empty by its turn.
    std::vector<std::string> paths(created.rbegin(), created.rend());  // children before their folders
    for (const auto& rel : paths) {
        if (rel == "." || rel.empty()) continue;
        // With other packages present, mime/globs2 is kept because it now describes their types
        // too, while paths under mime/packages are still handled.
        if (other_packages && rel.rfind("mime/", 0) == 0 && rel.rfind("mime/packages", 0) != 0) continue;
        fs::path p = env.data_home / rel;
        // symlink_status makes a link to a folder go to unlink, so the link itself is removed and
        // its target stays.
        if (fs::is_directory(fs::symlink_status(p, ec))) fs::remove(p, ec);  // only when empty
        else ::unlink(p.c_str());
    }
    if (created.count(".")) fs::remove(env.data_home, ec);
}

// The XDG base directory rules call for absolute paths, so a relative value is treated like an
// unset one.
std::string absolute_or_empty(const char* value) { return value && *value == '/' ? std::string(value) : std::string(); }

std::optional<std::string> launcher_name(const std::string& entry) {
    // Where the desktop looks for entries: the user's folder first, then the system's.
    std::vector<std::string> dirs;
    if (const char* home = g_get_user_data_dir()) dirs.emplace_back(home);
    for (const gchar* const* d = g_get_system_data_dirs(); d && *d; ++d) dirs.emplace_back(*d);
    // The first folder whose entry loads decides, so a user's own copy of an entry hides the
    // system's.
    for (const auto& dir : dirs) {
        GKeyFile* file = g_key_file_new();
        std::string path = dir + "/applications/" + entry;
        bool loaded = g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr);
        // A null locale asks for the name in the current language, with the untranslated Name as
        // fallback.
        gchar* name = loaded ? g_key_file_get_locale_string(file, "Desktop Entry", "Name", nullptr, nullptr) : nullptr;
        // GLib returned the name as a separate allocation, so the key file can go first; the name
        // is freed with g_free once copied.
        g_key_file_free(file);
        if (!loaded) continue;
        // An entry that loads but has no name ends the search, because the desktop would use this
        // file and not one further down.
        if (!name) return std::nullopt;
        std::string out = name;
        g_free(name);
        return out;
    }
    return std::nullopt;
}

// Command output ends in a newline, which would otherwise become part of the entry's file name.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

std::optional<DesktopEnv> current_desktop_env(std::string exe_path) {
    std::string home = absolute_or_empty(std::getenv("HOME"));
    std::string data = absolute_or_empty(std::getenv("XDG_DATA_HOME"));
    std::string config = absolute_or_empty(std::getenv("XDG_CONFIG_HOME"));
    // HOME matters just for a folder its XDG variable does not give: with both variables set to
    // absolute paths, the environment is complete without HOME.
    if (data.empty() && !home.empty()) data = home + "/.local/share";
    if (config.empty() && !home.empty()) config = home + "/.config";
    if (data.empty() || config.empty()) return std::nullopt;
    return DesktopEnv{data, config, std::move(exe_path)};
}

// An exact match on the table's keys, so callers pass extensions already lowered and without a
// dot. An unknown extension gives an empty view.
std::string_view mime_type_of(std::string_view ext) {
    for (const auto& [e, type] : kMimeTypes)
        if (e == ext) return type;
    return {};
}

// The raw string keeps \003\004 as text, for the MIME tools to interpret and not the C++ compiler.
// The HWPX rule looks at offset 30 because a ZIP local header is 30 bytes long; the first entry's
// name, "mimetype", follows it and then its uncompressed content. The Ichitaro, Hancell and
// Hanshow types carry no content rule and are recognised by extension.
std::string mime_package() {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-hwp">
    <comment>HWP document</comment>
    <comment xml:lang="ko">한글 문서</comment>
    <comment xml:lang="ja">HWP 文書</comment>
    <generic-icon name="x-office-document"/>
    <magic priority="60">
      <match type="string" value="HWP Document File" offset="0"/>
    </magic>
    <glob pattern="*.hwp"/>
  </mime-type>
  <mime-type type="application/hwp+zip">
    <comment>HWPX document</comment>
    <comment xml:lang="ko">한글 문서 (HWPX)</comment>
    <comment xml:lang="ja">HWPX 文書</comment>
    <sub-class-of type="application/zip"/>
    <generic-icon name="x-office-document"/>
    <magic priority="70">
      <match type="string" value="PK\003\004" offset="0">
        <match type="string" value="mimetypeapplication/hwp+zip" offset="30"/>
      </match>
    </magic>
    <glob pattern="*.hwpx"/>
    <alias type="application/x-hwpx"/>
  </mime-type>
  <mime-type type="application/x-hwpml">
    <comment>HWPML document</comment>
    <comment xml:lang="ko">한글 XML 문서 (HWPML)</comment>
    <comment xml:lang="ja">HWPML 文書</comment>
    <sub-class-of type="application/xml"/>
    <generic-icon name="x-office-document"/>
    <magic priority="60">
      <match type="string" value="&lt;HWPML" offset="0:256"/>
    </magic>
    <root-XML namespaceURI="" localName="HWPML"/>
    <glob pattern="*.hml"/>
  </mime-type>
  <mime-type type="application/x-js-taro">
    <comment>Ichitaro document</comment>
    <comment xml:lang="ko">이치타로 문서</comment>
    <comment xml:lang="ja">一太郎文書</comment>
    <sub-class-of type="application/x-ole-storage"/>
    <generic-icon name="x-office-document"/>
    <glob pattern="*.jtd"/>
    <glob pattern="*.jtt"/>
    <glob pattern="*.jtdc"/>
    <glob pattern="*.jttc"/>
  </mime-type>
  <mime-type type="application/x-hancell">
    <comment>Hancell spreadsheet</comment>
    <comment xml:lang="ko">한셀 문서</comment>
    <comment xml:lang="ja">Hancell 表計算文書</comment>
    <generic-icon name="x-office-spreadsheet"/>
    <glob pattern="*.cell"/>
  </mime-type>
  <mime-type type="application/x-hanshow">
    <comment>Hanshow presentation</comment>
    <comment xml:lang="ko">한쇼 문서</comment>
    <comment xml:lang="ja">Hanshow プレゼンテーション</comment>
    <generic-icon name="x-office-presentation"/>
    <glob pattern="*.show"/>
  </mime-type>
</mime-info>
)";
}

Status install_on_desktop(const DesktopEnv& env) {
    // Starting from the saved record keeps the paths an earlier run created; they exist already,
    // so the comparison below would not find them again.
    Record record = load_record(env);
    // Must be taken before the first write, or our own files would look as if they had been there
    // before.
    std::set<std::string> before = present_paths(env);

    std::map<std::string, std::vector<std::string>> types;  // product -> its types, in table order, once each
    for (const Assoc& row : parse_file_type_table()) {
        std::string type(mime_type_of(row.ext));
        auto& list = types[row.product];
        // md and markdown both map to text/markdown, which is listed once. Extensions without a
        // known type are left out of the entry.
        if (!type.empty() && std::find(list.begin(), list.end(), type) == list.end()) list.push_back(type);
    }
    Status done;
    for (std::string_view product : kProducts) {
        // The done.ok() tests stop further writes after the first failure but let control reach
        // the saving of the record. A product without rows in the table gets an empty type list.
        if (done.ok()) done = write_under(entry_path(env, product), application_entry(env.exe_path, product, types[std::string(product)]));
        if (done.ok()) done = install_icons(env, product);
    }
    if (done.ok()) done = write_under(package_path(env), mime_package());
    // Runs before the second listing, so that files the tools generate, such as mime/globs2, are
    // recorded as created too.
    if (done.ok()) refresh_caches(env);

    // Done after a failure as well, so that a half-finished registration can still be removed.
    for (const auto& p : present_paths(env))
        if (!before.count(p)) record.created.insert(p);
    // An earlier error is the one reported; a failed save counts when the steps before it
    // succeeded.
    if (Status saved = save_record(env, record); !saved.ok() && done.ok()) done = saved;
    return done;
}

void remove_from_desktop(const DesktopEnv& env) {
    Record record = load_record(env);
    // Needs the record's saved bytes and defaults, so it comes before the record is deleted at the
    // end.
    restore_mimeapps(env, record);
    bool removed = false;
    // unlink returns 0 when a file was really removed, so files already missing do not set the
    // flag.
    auto gone = [&](const fs::path& p) { removed |= ::unlink(p.c_str()) == 0; };
    // Our files are removed by their known paths, which works without a record; the record adds
    // the generated files and folders.
    for (std::string_view product : kProducts) {
        gone(entry_path(env, product));
        for (int size : kIconSizes) gone(icon_path(env, size, product));
    }
    gone(package_path(env));
    // The caches only when something of ours went: a removal with nothing registered changes nothing.
    if (removed) refresh_caches(env);
    // Comes after the refresh, which may write cache files anew; those that the registration first
    // brought in are deleted here.
    remove_created(env, record.created);
    ::unlink(record_path(env).c_str());
    std::error_code ec;
    fs::remove(record_path(env).parent_path(), ec);  // only when nothing else is kept there
}

// Checks the entries and the MIME package but not the icons, since install_icons lets a product
// without a readable icon count as installed.
bool installed_on_desktop(const DesktopEnv& env) {
    std::error_code ec;
    for (std::string_view product : kProducts)
        if (!fs::exists(entry_path(env, product), ec)) return false;
    return fs::exists(package_path(env), ec);
}

AssocQuery desktop_assoc_query(const std::vector<std::string>& exts) {
    // One question per type, all asked at once: each is a run of xdg-mime, which takes its time.
    std::map<std::string, std::future<std::optional<std::string>>> asked;
    for (const auto& ext : exts) {
        std::string type(mime_type_of(ext));
        // Skips extensions of unknown type and types already asked about, so md and markdown cost
        // one run between them.
        if (type.empty() || asked.count(type)) continue;
        // launch::async starts a thread at once instead of waiting for get, and the type is
        // captured by value because the loop variable is gone while the thread runs.
        asked.emplace(type, std::async(std::launch::async, [type]() -> std::optional<std::string> {
                          shell::ProgramRun run = shell::run_program({"xdg-mime", "query", "default", type});
                          // A failed run and an empty answer both mean that no default is known.
                          std::string entry = run.status == 0 ? trimmed(run.output) : std::string();
                          if (entry.empty()) return std::nullopt;
                          return entry;
                      }));
    }
    // std::function copies its closure, so the answers sit behind a shared pointer and the copies
    // share one map.
    auto answers = std::make_shared<std::map<std::string, std::optional<std::string>>>();
    // get waits for each thread in turn; as they run side by side, the wait is about that of the
    // slowest query.
    for (auto& [type, answer] : asked) answers->emplace(type, answer.get());
    return [answers](std::string_view ext, AssocString kind) -> std::optional<std::string> {
        // Finds just the types of the extensions given when the query was built; other extensions
        // come back as absent.
        auto it = answers->find(std::string(mime_type_of(ext)));
        if (it == answers->end() || !it->second) return std::nullopt;
        if (kind == AssocString::ProgId) return it->second;
        // The name is looked up when asked for, so entries whose name nobody needs are not read.
        return launcher_name(*it->second);
    };
}

Status make_default_on_desktop(const DesktopEnv& env, const std::vector<std::string>& exts) {
    Record record = load_record(env);
    std::optional<std::string> list = read_file(mimeapps_path(env));
    // Taken on the first change alone; a later call would otherwise store a file that already
    // holds our defaults as the original. An absent file is recorded as such.
    if (!record.mimeapps_before) record.mimeapps_before = list;
    std::map<std::string, std::string> product_of;
    for (const Assoc& row : parse_file_type_table()) product_of[row.ext] = row.product;
    std::map<std::string, std::vector<std::string>> types_of;  // our entry -> the types it becomes the default for
    for (const auto& ext : exts) {
        auto p = product_of.find(ext);
        std::string type(mime_type_of(ext));
        // An extension that is not in the table, or has no MIME type, is passed over without an
        // error.
        if (p == product_of.end() || type.empty()) continue;
        // Grouping by entry lets one xdg-mime run set the types of a whole product.
        auto& types = types_of[application_entry_name(p->second)];
        if (std::find(types.begin(), types.end(), type) != types.end()) continue;
        types.push_back(type);
        // The user's own line for the type, kept from before our first change to it.
        if (!record.defaults.count(type)) record.defaults[type] = list ? default_line(*list, type) : std::string();
    }
    Status done;
    for (const auto& [entry, types] : types_of) {
        std::vector<std::string> argv{"xdg-mime", "default", entry};
        // xdg-mime default takes the entry first and then one or more types.
        argv.insert(argv.end(), types.begin(), types.end());
        shell::ProgramRun set = shell::run_program(argv);
        // A failed run does not stop the runs for the other products, and the first error is the
        // one returned. A negative status gets the message that xdg-mime could not be run.
        if (set.status != 0 && done.ok())
            done = fail(set.status < 0 ? std::string("xdg-mime 을 실행하지 못했습니다")
                                       : "xdg-mime default " + entry + ": " + std::to_string(set.status));
    }
    // Read after the last run, even when one failed, because restore_mimeapps compares these bytes
    // with the file to decide whether somebody else has changed it since.
    record.mimeapps_after = read_file(mimeapps_path(env));
    // Saved after failed runs too, as some defaults may already have changed and removal needs to
    // know what they were.
    if (Status saved = save_record(env, record); !saved.ok() && done.ok()) done = saved;
    return done;
}

}  // namespace kova::shellreg
