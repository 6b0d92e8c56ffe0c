/*
 * Writes an installer's bytes into a new private folder and starts a program as a separate
 * process. The path returned by write_installer is what start_detached takes next. The file is
 * closed before its path is handed out, because Linux refuses to execute a file that is still open
 * for writing. A failed system call comes back as an Error with its errno code and text.
 */
#include "handover.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "semver.hpp"

extern char** environ;

namespace kova::updater {

std::string system_temp_dir() {
    const char* tmp = std::getenv("TMPDIR");
    if (tmp && tmp[0] == '/') return tmp;
    return "/tmp";
}

Result<std::string> write_installer(const std::string& temp_root, const std::string& version, std::span<const uint8_t> bytes) {
    auto parsed = semver::parse(version);
    // Comparing the parsed text with the input also refuses a version the parser would render
    // differently, so the file name holds exactly the text that was checked.
    if (!parsed || parsed->text() != version) return fail("the release version is not a semantic version");
    std::string dir = temp_root;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    dir += "/kova-suite-update-XXXXXX";
    // mkdtemp replaces the six X characters in place, so dir holds the real folder name from here
    // on.
    if (!::mkdtemp(dir.data())) return Error{errno, std::strerror(errno)};
    std::string path = dir + "/KOVA-Suite_" + version + "_setup.exe";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0) return Error{errno, std::strerror(errno)};
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno; EIO stands in for it and ends the loop.
            int code = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(path.c_str());
            return Error{code, std::strerror(code)};
        }
        done += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only at close, so this counts as a failed write too.
    if (::close(fd) != 0) {
        int code = errno;
        ::unlink(path.c_str());
        return Error{code, std::strerror(code)};
    }
    return path;
}

Status start_detached(const std::string& path, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group: the installer outlives us and ignores what the terminal sends us.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns its error number instead of setting errno.
    if (rc != 0) return Error{rc, std::strerror(rc)};
    return {};
}

}  // namespace kova::updater
