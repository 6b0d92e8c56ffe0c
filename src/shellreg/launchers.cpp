#include "launchers.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "identity.hpp"

namespace kova::shellreg {

namespace {

// The escapes of a string value in a desktop entry.
std::string value_text(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (c == ' ' && i == 0) out += "\\s";
        else out += c;
    }
    return out;
}

// One quoted argument of an Exec line (before the value escapes): the reserved characters escaped and a
// percent sign doubled so that it is never read as a field code.
std::string exec_argument(std::string_view arg) {
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

std::string folder_of(std::string_view exe_path) {
    size_t slash = exe_path.rfind('/');
    if (slash == std::string_view::npos) return {};
    return slash == 0 ? "/" : std::string(exe_path.substr(0, slash));
}

std::string os_error(int err) { return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"; }

// Written beside the target under a fresh name and moved into its place, so a reader never sees half.
std::optional<std::string> write_launcher(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::path tmp = file.parent_path() / ("." + file.filename().string() + ".tmp");
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST && attempt == 0) ::unlink(tmp.c_str());  // left by an earlier run
        else if (fd < 0) return os_error(errno);
    }
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(tmp.c_str());
            return os_error(err);
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0 || ::rename(tmp.c_str(), file.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return os_error(err);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> start_menu_folder(const std::optional<std::string>& appdata) {
    if (!appdata || appdata->empty() || appdata->front() != '/') return std::nullopt;
    return std::filesystem::path(*appdata) / "Microsoft" / "Windows" / "Start Menu" / "Programs";
}

std::string desktop_entry(std::string_view exe_path, std::string_view product) {
    docwin::ProductIdentity id = docwin::product_identity(product);
    std::string icon = docwin::icon_path_beside(exe_path, "products/" + std::string(product) + ".ico");
    std::string text = "[Desktop Entry]\nType=Application\n";
    text += "Name=" + value_text(id.display_name) + "\n";
    text += "Comment=" + value_text(id.display_name) + "\n";
    text += "Exec=" + value_text(exec_argument(exe_path) + " --app " + std::string(product)) + "\n";
    text += "Icon=" + value_text(icon) + "\n";
    if (std::string folder = folder_of(exe_path); !folder.empty()) text += "Path=" + value_text(folder) + "\n";
    // Windows of this product carry its identity as their class, so the desktop groups them under it.
    text += "StartupWMClass=" + value_text(id.app_id) + "\n";
    text += "Terminal=false\nCategories=Office;\n";
    return text;
}

void sync_start_menu_shortcuts(const std::optional<std::string>& appdata, std::string_view exe_path, bool create) {
    auto folder = start_menu_folder(appdata);
    if (!folder) return;
    for (std::string_view product : kProducts) {
        std::filesystem::path file = *folder / (docwin::product_identity(product).display_name + ".desktop");
        if (!create) {
            ::unlink(file.c_str());
            continue;
        }
        if (auto failed = write_launcher(file, desktop_entry(exe_path, product)))
            std::fprintf(stderr, "바로가기를 만들지 못했습니다 %s: %s\n", file.c_str(), failed->c_str());
    }
}

}  // namespace kova::shellreg
