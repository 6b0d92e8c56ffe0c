/*
 * Performs file-system steps relative to open folder descriptors and reports failures as errno
 * values, either plain or wrapped in a Result by os_failure. A caller opens a folder by path,
 * steps down one name at a time with open_child_folder, and then reads, replaces or removes an
 * entry through the descriptor it holds. Fd closes what it owns when it goes out of scope, while
 * the functions that take an int descriptor borrow it and leave it open.
 */
#include "fs_ops.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "lib/payload.hpp"

namespace kova::stores {

std::string os_text(int code) { return native::os_error_text(code); }

Fd& Fd::operator=(Fd&& other) noexcept {
    // Without this check a self-move would close the descriptor and then keep its number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

int make_folders(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return ec ? ec.value() : 0;
}

Error os_failure(int code) { return {code, os_text(code)}; }

Result<Fd> open_folder(const std::string& path) {
    int fd = ::open(path.empty() ? "" : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return os_failure(errno);
    return Fd(fd);
}

Result<Fd> open_child_folder(int dir, const std::string& name, bool create) {
    // An existing entry is no error here. If it is a file or a link, the openat below refuses it.
    if (create && ::mkdirat(dir, name.c_str(), 0700) != 0 && errno != EEXIST) return os_failure(errno);
    int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return os_failure(errno);
    return Fd(fd);
}

Result<fw::Bytes> read_whole(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return os_failure(errno);
    if (S_ISDIR(st.st_mode)) return os_failure(EISDIR);
    // A pipe or a device could block the main thread or never end.
    if (!S_ISREG(st.st_mode)) return os_failure(EINVAL);
    // The size is a first guess. The loop ends when read returns 0, and a full buffer must grow
    // first, since a read of zero bytes would look like the end. For 10 bytes: read 10, grow to
    // 65546, read 0, cut back to 10.
    fw::Bytes out(static_cast<size_t>(st.st_size));
    size_t got = 0;
    for (;;) {
        if (got == out.size()) out.resize(out.size() + (1 << 16));  // the file grew meanwhile
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_failure(errno);
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    out.resize(got);
    return Result<fw::Bytes>(std::move(out));
}

int write_all(int fd, const uint8_t* data, size_t size) {
    // write may take fewer bytes than asked, so the loop advances by what was written.
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

int replace_atomic(int dir, const std::string& name, const std::string& temp_name, const uint8_t* data, size_t size) {
    // The temporary name is ours: whatever sits there (a stale file, a link) is removed, not written through.
    if (::unlinkat(dir, temp_name.c_str(), 0) != 0 && errno != ENOENT && errno != EISDIR) return errno;
    // O_EXCL makes the open fail if something has taken the name again since the unlink.
    int fd = ::openat(dir, temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int error = write_all(fd, data, size);
    // Flushed before the rename; otherwise a crash could leave the target name on content that
    // never reached the disk.
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::renameat(dir, temp_name.c_str(), dir, name.c_str()) != 0) error = errno;
    if (error) {
        ::unlinkat(dir, temp_name.c_str(), 0);
        return error;
    }
    ::fsync(dir);  // the rename itself survives a crash
    return 0;
}

int remove_tree(int dir, const std::string& name) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    // A link to a folder lands here too, because the stat did not follow it.
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(dir, name.c_str(), 0) == 0 ? 0 : errno;
    int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        int error = errno;
        ::close(fd);
        return error;
    }
    // Names first, removal after: a listing that changes under readdir may skip entries.
    std::vector<std::string> children;
    while (dirent* entry = ::readdir(listing)) {
        std::string child = entry->d_name;
        if (child != "." && child != "..") children.push_back(std::move(child));
    }
    int error = 0;
    // The listing owns fd since fdopendir, so it is closed after this loop, which still needs the
    // descriptor. A child already gone is fine; another error stops the removal with the remaining
    // entries in place.
    for (const auto& child : children) {
        int e = remove_tree(fd, child);
        if (e && e != ENOENT) {
            error = e;
            break;
        }
    }
    ::closedir(listing);
    if (error) return error;
    return ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

}  // namespace kova::stores
