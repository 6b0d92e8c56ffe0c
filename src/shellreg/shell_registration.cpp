/*
 * Registers the program for its file types in the current user's registry hive and takes that
 * registration back. Both directions walk the same file type table and derive key names through
 * the same helpers, so whatever one writes the other can find. Registry changes are gathered in a
 * batch and committed first; only then come the Start-menu launchers, the desktop entries and the
 * change notice, in that order. A failed commit therefore leaves launchers and desktop untouched.
 */
#include "shell_registration.hpp"

#include <cstdlib>
#include <vector>

#include "file_types.hpp"
#include "identity.hpp"
#include "launchers.hpp"
#include "lib/text.hpp"
#include "shell.hpp"

namespace kova::shellreg {

namespace {

using registry::Key;

constexpr const char* kClasses = "Software\\Classes";
constexpr const char* kVendorKey = "Software\\VELTRIMA";
constexpr const char* kAppKey = "Software\\VELTRIMA\\KOVA Suite";
// Lies below kAppKey, so removing that tree takes the capabilities along. The same string is
// stored as data under kRegisteredApps, so it must stay a path from the hive's root.
constexpr const char* kCapabilities = "Software\\VELTRIMA\\KOVA Suite\\Capabilities";
constexpr const char* kRegisteredApps = "Software\\RegisteredApplications";
constexpr const char* kAppName = "KOVA Suite";
constexpr const char* kDescription = "한글·워드·엑셀·파워포인트·PDF 문서를 열고 고치는 KOVA 오피스";

// "docx" gives "KOVA.Suite.docx". Removal rebuilds the name from the table, so a changed prefix
// would orphan keys written before.
std::string progid_of(const Assoc& row) { return "KOVA.Suite." + row.ext; }
// The quotes keep blanks and commas in the path apart from the icon index: "/opt/kova/suite",0.
std::string quoted_icon(std::string_view path) { return "\"" + std::string(path) + "\",0"; }

// A key created under `parent` with its values written in order; the first failure is the answer.
Status write_key(const Key& parent, const std::string& subkey, const std::vector<std::pair<std::string, std::string>>& values,
                 Key* created = nullptr) {
    // Values set before a failure stay in the key, and created is filled only on full success.
    auto key = parent.create(subkey);
    if (!key) return key.error();
    for (const auto& [name, value] : values)
        if (Status done = key->set(name, value); !done.ok()) return done;
    if (created) *created = *key;
    return {};
}

// A listing that fails counts as not empty, so a key that cannot be read is never deleted.
bool is_empty(const Key& key) {
    auto values = key.value_names();
    auto subkeys = key.subkeys();
    return values && values->empty() && subkeys && subkeys->empty();
}

}  // namespace

std::string application_key_name(std::string_view exe_path) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is the name.
    // A path ending in a slash leaves an empty name, and callers skip the Applications key on an
    // empty answer.
    std::string_view name = exe_path.substr(exe_path.rfind('/') + 1);
    // An empty name would make "Applications\" the shared Applications key itself; a backslash would
    // reach a key below another program's.
    if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string_view::npos) return {};
    return native::lossy_utf8(name);
}

ShellEnv current_shell_env() {
    std::string exe = shell::current_exe_path();
    // The notice callback is null here, so registration through this environment runs without it.
    ShellEnv env{registry::Hive::current_user(), exe, std::nullopt, nullptr, current_desktop_env(exe)};
    if (const char* appdata = std::getenv("APPDATA")) env.appdata = appdata;
    return env;
}

Status register_shell(const ShellEnv& env) {
    // Hundreds of writes: one rewrite of the store. Returning early still keeps what was written.
    registry::Hive::Batch batch(env.hive);
    auto classes = env.hive.open(kClasses);
    if (!classes) return classes.error();
    const std::string app_key = application_key_name(env.exe_path);
    const std::vector<Assoc> rows = parse_file_type_table();
    const std::string command = host::open_command_for(env.exe_path);
    const std::string exe_icon = quoted_icon(env.exe_path);

    for (const Assoc& row : rows) {
        docwin::ProductIdentity id = docwin::product_identity(row.product);
        std::string type_name = native::ascii_upper(row.ext) + " 파일 - " + id.display_name;
        std::string progid = progid_of(row);
        // Only a starting value; write_key replaces it with the new type key before it is used.
        Key type_key = classes.value();
        if (Status done = write_key(*classes, progid,
                                    {{"", type_name}, {"FriendlyTypeName", type_name}, {"AppUserModelID", id.app_id}}, &type_key); !done.ok())
            return done;
        std::string icon = quoted_icon(docwin::icon_path_beside(env.exe_path, "files/" + row.ext + ".ico"));
        if (Status done = write_key(type_key, "DefaultIcon", {{"", icon}}); !done.ok()) return done;
        if (Status done = write_key(type_key, "shell\\open\\command", {{"", command}}); !done.ok()) return done;
        // Our type is added as one more value name with empty data, beside those of other
        // programs; the extension's own default value is not touched.
        if (Status done = write_key(*classes, "." + row.ext + "\\OpenWithProgids", {{progid, ""}}); !done.ok()) return done;
    }

    if (!app_key.empty()) {
        Key app = classes.value();
        if (Status done = write_key(*classes, "Applications\\" + app_key, {{"FriendlyAppName", kAppName}}, &app); !done.ok()) return done;
        if (Status done = write_key(app, "shell\\open\\command", {{"", command}}); !done.ok()) return done;
        if (Status done = write_key(app, "DefaultIcon", {{"", exe_icon}}); !done.ok()) return done;
        std::vector<std::pair<std::string, std::string>> types;
        // Every row is listed here, also those marked other, which FileAssociations below leaves
        // out.
        for (const Assoc& row : rows) types.emplace_back("." + row.ext, "");
        if (Status done = write_key(app, "SupportedTypes", types); !done.ok()) return done;
    }

    Key caps = env.hive.root();
    if (Status done = write_key(env.hive.root(), kCapabilities,
                                {{"ApplicationName", kAppName}, {"ApplicationDescription", kDescription}, {"ApplicationIcon", exe_icon}},
                                &caps); !done.ok())
        return done;
    std::vector<std::pair<std::string, std::string>> claimed;
    // An unmarked row "docx" yields the pair ".docx" and "KOVA.Suite.docx", the progid whose key
    // the first loop wrote.
    for (const Assoc& row : rows)
        if (!row.other) claimed.emplace_back("." + row.ext, progid_of(row));
    if (Status done = write_key(caps, "FileAssociations", claimed); !done.ok()) return done;
    if (Status done = write_key(env.hive.root(), kRegisteredApps, {{kAppName, kCapabilities}}); !done.ok()) return done;
    if (Status done = batch.commit(); !done.ok()) return done;

    sync_start_menu_shortcuts(env.appdata, env.exe_path, true);
    // A failure here is returned with the registry already committed and the launchers already
    // synced.
    if (env.desktop)
        if (Status done = install_on_desktop(*env.desktop); !done.ok()) return done;
    if (env.assoc_changed) env.assoc_changed();
    return {};
}

Status unregister_shell(const ShellEnv& env) {
    registry::Hive::Batch batch(env.hive);
    auto classes = env.hive.open(kClasses);
    if (!classes) return classes.error();
    const std::string app_key = application_key_name(env.exe_path);

    // Removal goes on past keys that are already gone or cannot be removed; only a failed open of
    // the classes key or a failed commit is returned.
    for (const Assoc& row : parse_file_type_table()) {
        std::string progid = progid_of(row);
        (void)classes->remove_tree(progid);
        std::string ext_key = "." + row.ext;
        if (auto open_with = classes->open(ext_key + "\\OpenWithProgids")) {
            (void)open_with->remove_value(progid);
            // From the inside out: the extension's key can count as empty only once this subkey is
            // gone.
            if (is_empty(*open_with)) (void)classes->remove_key(ext_key + "\\OpenWithProgids");
        }
        // Another program's default or entries keep the extension's key.
        if (auto ext = classes->open(ext_key); ext && is_empty(*ext)) (void)classes->remove_key(ext_key);
    }
    // The guard matters: with an empty name the path would end at the Applications key that all
    // programs share.
    if (!app_key.empty()) (void)classes->remove_tree("Applications\\" + app_key);

    Key root = env.hive.root();
    (void)root.remove_tree(kAppKey);
    // Checked after our own tree is gone; any other key or value under the vendor keeps it.
    if (auto vendor = env.hive.open(kVendorKey); vendor && is_empty(*vendor)) (void)root.remove_key(kVendorKey);
    if (auto apps = env.hive.open(kRegisteredApps)) (void)apps->remove_value(kAppName);
    if (Status done = batch.commit(); !done.ok()) return done;

    sync_start_menu_shortcuts(env.appdata, env.exe_path, false);
    if (env.desktop) remove_from_desktop(*env.desktop);
    if (env.assoc_changed) env.assoc_changed();
    return {};
}

// The namespace is spelled out because the bare name would find this member instead of the free
// function.
Status ShellRegistration::register_shell() { return shellreg::register_shell(current_shell_env()); }

Status ShellRegistration::unregister_shell() { return shellreg::unregister_shell(current_shell_env()); }

}  // namespace kova::shellreg
