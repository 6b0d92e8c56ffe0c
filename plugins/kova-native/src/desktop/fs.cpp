/*
 * Wraps realpath and stat so that a failure comes back as an errno value with its text, and
 * derives a parent folder from the path's text alone. Since parent_folder asks the file system
 * nothing, it also works for a path that does not exist.
 */
#include "fs.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "../lib/native.hpp"
#include "../lib/payload.hpp"

namespace kova::native {

namespace {
Error os_error(int code) { return {code, os_error_text(code)}; }
}  // namespace

Result<std::string> canonicalize(const std::string& path) {
    if (holds_nul(path)) return os_error(EINVAL);
    // An empty text names nothing, as opening it would fail.
    std::unique_ptr<char, decltype(&std::free)> resolved(path.empty() ? nullptr : ::realpath(path.c_str(), nullptr), &std::free);
    // The NUL test and the empty path make no system call, so each names its own code instead of
    // reading a stale errno.
    if (!resolved) return os_error(path.empty() ? ENOENT : errno);
    return std::string(resolved.get());
}

std::optional<std::string> parent_folder(const std::string& path) {
    auto parts = path_components(kHostStyle, path);
    if (parts.size() < 2) return std::nullopt;
    std::string parent = parts[0];
    // The last part is left out: "/", "a", "b" gives "/a", and the root's own '/' keeps a second
    // one from being added.
    for (size_t i = 1; i + 1 < parts.size(); ++i) {
        if (!parent.empty() && parent.back() != '/') parent.push_back('/');
        parent += parts[i];
    }
    return parent.empty() ? std::string(".") : parent;
}

Result<struct stat> metadata(const std::string& path) {
    struct stat st {};
    if (holds_nul(path) || ::stat(path.c_str(), &st) != 0) return os_error(holds_nul(path) ? EINVAL : errno);
    return st;
}

}  // namespace kova::native
