/*
 * Two read-only checks, one on the file system and one on the registry, in which whatever cannot
 * be read counts as no.
 */
#include "installed_copy.hpp"

#include <sys/stat.h>

#include <string>

namespace kova::host {

bool is_installed_copy(std::string_view exe_path) {
    size_t slash = exe_path.rfind('/');
    // The slash is kept, so /opt/kova/suite gives /opt/kova/uninstall.exe and /suite gives
    // /uninstall.exe.
    std::string marker = slash == std::string_view::npos ? "uninstall.exe"
                                                         : std::string(exe_path.substr(0, slash + 1)) + "uninstall.exe";
    struct stat st {};
    // lstat does not follow links, so even a dangling link is found.
    return ::lstat(marker.c_str(), &st) == 0;  // any kind of entry counts
}

bool registration_is_fresh(const registry::Hive& hive, std::string_view open_command) {
    auto classes = hive.open("Software\\Classes");
    if (!classes) return false;
    auto command = classes->open("KOVA.Suite.docx\\shell\\open\\command");
    if (!command) return false;
    auto text = command->get("");
    if (!text || *text != open_command) return false;
    auto apps = hive.open("Software\\RegisteredApplications");
    return apps && apps->get("KOVA Suite").ok();
}

}  // namespace kova::host
