#include "temp_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "fs_ops.hpp"
#include "lib/kova_native.hpp"
#include "lib/text.hpp"
#include "text_rules.hpp"

namespace kova::stores {

namespace {

std::string time_stamp() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return ms > 0 ? std::to_string(ms) : "0";
}

std::string join(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The final path of what the descriptor holds, so that the file tested is the file read.
Result<std::string> final_path(int fd, const std::string& as_given) {
    char buf[PATH_MAX + 1];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = ::readlink(link.c_str(), buf, PATH_MAX);
    if (n > 0 && buf[0] == '/') return std::string(buf, static_cast<size_t>(n));
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(as_given.c_str(), nullptr), &std::free);
    if (!resolved) return os_failure(errno);
    return std::string(resolved.get());
}

}  // namespace

host::Answer write_temp_file(fw::App& app, const StorePaths& paths, const std::string& name, const fw::Bytes& bytes) {
    auto root = paths.temp_root(app);
    if (!root) return host::failure(root.error().message);
    std::string out = join(*root, "out");
    if (int e = make_folders(out)) return host::failure(os_text(e));
    std::string folder = join(out, time_stamp());
    if (int e = make_folders(folder)) return host::failure(os_text(e));
    std::string target = join(folder, sanitize_temp_name(name));
    // Straight to the final name; a link planted there is not written through.
    Fd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return host::failure(os_text(errno));
    if (int e = write_all(fd.get(), bytes.data(), bytes.size())) return host::failure(os_text(e));
    if (::close(fd.release()) != 0) return host::failure(os_text(errno));
    return host::json_answer(native::lossy_utf8(target));
}

host::Answer write_temp(fw::App& app, const StorePaths& paths, const fw::InvokeRequest& request) {
    if (!request.body.raw) return host::failure("바이트 본문이 필요합니다");
    std::optional<std::string> name;
    if (auto it = request.headers.find("x-name"); it != request.headers.end()) name = decode_header_text(it->second);
    return write_temp_file(app, paths, name ? *name : "document", request.body.bytes);
}

host::Answer write_temp_b64(fw::App& app, const StorePaths& paths, const std::string& name, const std::string& data) {
    auto decoded = base64_decode(data);
    if (!decoded) return host::failure(decoded.error().message);
    return write_temp_file(app, paths, name, *decoded);
}

host::Answer read_temp(fw::App& app, const StorePaths& paths, const std::string& path) {
    static const std::string kOutside = "앱 임시 폴더 밖의 파일은 읽지 않습니다";
    auto root = paths.temp_root(app);
    if (!root) return host::failure(root.error().message);
    std::unique_ptr<char, decltype(&std::free)> root_final(::realpath(root->c_str(), nullptr), &std::free);
    if (!root_final) return host::failure(os_text(errno));
    const std::string inside_root = root_final.get();
    auto admitted = [&](const std::string& canonical) {
        return native::path_within(native::kHostStyle, canonical, inside_root) ||
               (app.has_state<native::Allowed>() && native::is_allowed_path(app, canonical));
    };

    // Decided before anything is opened, and with one answer for a file outside whether it exists or
    // not: a page learns nothing about the rest of the disk. A NUL would cut the path short.
    if (path.empty()) return host::failure(os_text(ENOENT));
    if (path.find('\0') != std::string::npos) return host::failure(kOutside);
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) {
        int e = errno;
        // Inside the root the system's reason helps; elsewhere it would tell what exists.
        size_t slash = path.rfind('/');
        std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        std::unique_ptr<char, decltype(&std::free)> parent(::realpath(folder.c_str(), nullptr), &std::free);
        if (parent && native::path_within(native::kHostStyle, parent.get(), inside_root)) return host::failure(os_text(e));
        return host::failure(kOutside);
    }
    if (!admitted(resolved.get())) return host::failure(kOutside);

    // Tested again by what was opened: a link swapped in after the test cannot redirect the read.
    // O_NONBLOCK keeps a pipe from holding the main thread at open.
    Fd fd(::open(resolved.get(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return host::failure(os_text(errno));
    auto canonical = final_path(fd.get(), resolved.get());
    if (!canonical) return host::failure(canonical.error().message);
    if (!admitted(*canonical)) return host::failure(kOutside);
    auto bytes = read_whole(fd.get());
    if (!bytes) return host::failure(bytes.error().message);
    return host::bytes_answer(std::move(*bytes));
}

void clear_temp_copies(fw::App& app, const StorePaths& paths) {
    auto root = paths.temp_root(app);
    if (!root) return;
    std::error_code ec;
    std::vector<std::filesystem::path> left;
    for (std::filesystem::directory_iterator it(join(*root, "out"), ec), end; !ec && it != end; it.increment(ec)) left.push_back(it->path());
    // remove_all never follows a link: a link under out/ goes, what it names stays.
    for (const auto& p : left) std::filesystem::remove_all(p, ec);
}

}  // namespace kova::stores
