/*
 * Builds the JSON answers to the default-app commands and installs them as handlers.
 * query_default_apps asks an AssocQuery for the identifier behind an extension and, when that
 * belongs to another program, for the program's name. The handler that changes defaults first
 * registers the desktop entries if they are missing, then makes them the defaults and queries
 * afresh, so its reply shows the state after the change.
 */
#include "default_apps.hpp"

#include "file_types.hpp"
#include "freedesktop.hpp"
#include "shell_registration.hpp"
#include "installed_copy.hpp"
#include "lib/text.hpp"
#include "registry.hpp"
#include "shell.hpp"

namespace kova::shellreg {

namespace {

constexpr std::string_view kOurPrefix = "kova.suite.";
constexpr std::string_view kOurEntryPrefix = "com.veltrima.suite.";  // the desktop entries' names

// Strips leading dots and lowers the case: "..DOCX" becomes "docx", and a string of dots alone
// becomes empty. Dots further in stay.
std::string normalise_ext(std::string_view ext) {
    size_t dots = ext.find_first_not_of('.');
    return native::ascii_lower(dots == std::string_view::npos ? std::string_view() : ext.substr(dots));
}

std::string exe_name_lower(std::string_view exe_path) {
    std::string_view name = exe_path.substr(exe_path.rfind('/') + 1);  // npos + 1 == 0: a bare name
    // Neither is a file name; the empty result switches off the name match in is_our_progid.
    if (name == "." || name == "..") return {};
    return native::ascii_lower(native::lossy_utf8(name));
}

}  // namespace

// progid is lowered here, but exe_name_lower must already be in lower case or the suffix test
// fails.
bool is_our_progid(std::string_view progid, std::string_view exe_name_lower) {
    std::string lower = native::ascii_lower(progid);
    if (lower.starts_with(kOurPrefix) || lower.starts_with(kOurEntryPrefix)) return true;
    // A bare suffix match would also claim "notkova-suite" for "kova-suite"; only a whole name counts.
    if (exe_name_lower.empty() || !lower.ends_with(exe_name_lower)) return false;
    // For "applications\kova-suite" and "kova-suite" this is 23 - 10 = 13, and the character at 12
    // is the backslash that makes it a whole name.
    size_t before = lower.size() - exe_name_lower.size();
    return before == 0 || lower[before - 1] == '\\' || lower[before - 1] == '/';
}

nlohmann::ordered_json query_default_apps(const std::vector<std::string>& exts, std::string_view exe_path,
                                          const AssocQuery& query) {
    // An empty path or "/" names no executable, so the installed-copy check is skipped for it.
    bool installed = !exe_path.empty() && exe_path != "/" && host::is_installed_copy(exe_path);
    std::string name = exe_name_lower(exe_path);
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const std::string& requested : exts) {
        std::string ext = normalise_ext(requested);
        std::optional<std::string> progid = query(ext, AssocString::ProgId);
        bool ours = progid && is_our_progid(*progid, name);
        // Stays null when no program is known for the extension, or when the one found has no
        // friendly name.
        nlohmann::ordered_json app = nullptr;
        if (ours) app = "KOVA Suite";
        else if (progid)
            if (auto friendly = query(ext, AssocString::FriendlyAppName)) app = *friendly;
        items.push_back({{"ext", ext}, {"ours", ours}, {"app", app}});
    }
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["installed"] = installed;
    out["items"] = std::move(items);
    return out;
}

void add_file_type_bodies(host::AppBodies& bodies) {
    bodies.assoc_exts = [](fw::App&) { return host::json_answer(list_assoc_exts()); };
    // Both ask the desktop (its default applications), which may take a moment: they run off the main thread.
    bodies.default_apps = [](fw::App&, std::vector<std::string> exts) {
        std::vector<std::string> normalised;
        // The desktop query finds a type by exact lower-case extension without a dot, so it must
        // be built from the same form query_default_apps will ask with.
        for (const auto& ext : exts) normalised.push_back(normalise_ext(ext));
        auto answer = query_default_apps(exts, shell::current_exe_path(), desktop_assoc_query(normalised));
        // The dumped text keeps the member order of ordered_json; the second argument is the same
        // answer parsed back as fw::Json.
        return host::json_text_answer(answer.dump(), fw::Json::parse(answer.dump()));
    };
    bodies.make_default_apps = [](fw::App&, std::vector<std::string> exts) {
        std::string exe = shell::current_exe_path();
        // Absent when HOME is unset or relative and the XDG variables do not supply both folders.
        auto desktop = current_desktop_env(exe);
        if (!desktop) return host::failure("HOME 이 정해지지 않아 기본 앱을 바꿀 수 없습니다");
        // Our entries must be on the desktop before they can be its defaults.
        if (!installed_on_desktop(*desktop))
            if (auto done = register_shell(current_shell_env()); !done.ok()) return host::failure(done.error().message);
        std::vector<std::string> normalised;
        for (const auto& ext : exts) normalised.push_back(normalise_ext(ext));
        if (auto done = make_default_on_desktop(*desktop, normalised); !done.ok()) return host::failure(done.error().message);
        // A new query is needed here: desktop_assoc_query collects its answers when it is built,
        // so one made before the change would report the old defaults.
        auto answer = query_default_apps(exts, exe, desktop_assoc_query(normalised));
        return host::json_text_answer(answer.dump(), fw::Json::parse(answer.dump()));
    };
}

}  // namespace kova::shellreg
