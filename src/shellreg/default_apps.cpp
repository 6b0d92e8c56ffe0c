#include "default_apps.hpp"

#include "file_types.hpp"
#include "installed_copy.hpp"
#include "lib/text.hpp"
#include "registry.hpp"
#include "shell.hpp"

namespace kova::shellreg {

namespace {

constexpr std::string_view kOurPrefix = "kova.suite.";

std::string normalise_ext(std::string_view ext) {
    size_t dots = ext.find_first_not_of('.');
    return native::ascii_lower(dots == std::string_view::npos ? std::string_view() : ext.substr(dots));
}

std::string exe_name_lower(std::string_view exe_path) {
    std::string_view name = exe_path.substr(exe_path.rfind('/') + 1);  // npos + 1 == 0: a bare name
    if (name == "." || name == "..") return {};
    return native::ascii_lower(native::lossy_utf8(name));
}

}  // namespace

bool is_our_progid(std::string_view progid, std::string_view exe_name_lower) {
    std::string lower = native::ascii_lower(progid);
    if (lower.starts_with(kOurPrefix)) return true;
    // A bare suffix match would also claim "notkova-suite" for "kova-suite"; only a whole name counts.
    if (exe_name_lower.empty() || !lower.ends_with(exe_name_lower)) return false;
    size_t before = lower.size() - exe_name_lower.size();
    return before == 0 || lower[before - 1] == '\\' || lower[before - 1] == '/';
}

nlohmann::ordered_json query_default_apps(const std::vector<std::string>& exts, std::string_view exe_path,
                                          const AssocQuery& query) {
    bool installed = !exe_path.empty() && exe_path != "/" && host::is_installed_copy(exe_path);
    std::string name = exe_name_lower(exe_path);
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const std::string& requested : exts) {
        std::string ext = normalise_ext(requested);
        std::optional<std::string> progid = query(ext, AssocString::ProgId);
        bool ours = progid && is_our_progid(*progid, name);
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
    bodies.default_apps = [](fw::App&, std::vector<std::string> exts) {
        auto answer = query_default_apps(exts, shell::current_exe_path(), registry_assoc_query(registry::Hive::current_user()));
        // The framework's JSON keeps members by name; the page reads them by name too.
        return host::json_answer(fw::Json::parse(answer.dump()));
    };
}

}  // namespace kova::shellreg
