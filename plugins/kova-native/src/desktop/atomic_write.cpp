#include "atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "../lib/native.hpp"
#include "../lib/text.hpp"
#include "fs.hpp"

namespace kova::native {

namespace {

struct Place {
    std::string parent;
    std::string name;  // the temporary file's middle part
};

// The temporary file's middle part is the target's last name; a name ".." gives "document".
std::optional<Place> place_of(const std::string& target) {
    auto parent = parent_folder(target);
    if (!parent) return std::nullopt;
    auto name = last_name(kHostStyle, target);
    return Place{*parent, name ? lossy_utf8(*name) : std::string("document")};
}

std::string join(const std::string& folder, const std::string& name) {
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The mode bits a file created now would get; the mask can only be read, not asked, through /proc.
mode_t new_file_mode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) return 0666 & ~static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 0644;
}

bool writable_bits(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0; }

// A file or link of ours at the temporary name: one left by an earlier attempt.
bool ours(const struct stat& st) { return st.st_uid == ::geteuid() && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)); }

// O_EXCL with O_NOFOLLOW: nothing planted at the name can redirect the write.
int create_exclusive(const std::string& path) {
    for (int attempt = 0;; ++attempt) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST || attempt > 0) return fd;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;  // gone meanwhile
        if (!ours(st)) {
            errno = EEXIST;
            return -1;
        }
        ::unlink(path.c_str());
    }
}

// The rename is in the folder's entries; without this a power loss may bring the old name back.
void sync_folder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// One spelling per folder, so that two spellings of one target share the lock.
std::string lock_key(const Place& place) {
    auto folder = canonicalize(place.parent);
    return join(folder ? *folder : place.parent, place.name);
}

// Zero on success, else errno.
int copy_all(int from, int to) {
    bool ranged = true;
    std::vector<char> buf;
    for (;;) {
        if (ranged) {
            ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
            if (n > 0) continue;
            if (n == 0) return 0;
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return errno;
            ranged = false;
            buf.resize(1 << 20);
        }
        ssize_t n = ::read(from, buf.data(), buf.size());
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(to, buf.data() + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            done += w;
        }
    }
}

}  // namespace

std::shared_ptr<void> TargetLocks::hold(const std::string& key) {
    std::shared_ptr<std::mutex> m;
    {
        std::lock_guard lock(mu_);
        auto& slot = locks_[key];
        m = slot.lock();
        if (!m) slot = m = std::make_shared<std::mutex>();
        if (locks_.size() > 64) std::erase_if(locks_, [](const auto& e) { return e.second.expired(); });
    }
    m->lock();
    return std::shared_ptr<void>(m.get(), [m](void*) { m->unlock(); });
}

std::optional<std::string> temporary_path_for(const std::string& target) {
    auto place = place_of(target);
    if (!place) return std::nullopt;
    return join(place->parent, ".~" + place->name + ".kova-saving");
}

std::optional<WriteFailure> replace_file(const std::string& source, const std::string& target, TargetLocks& locks) {
    using Stage = WriteFailure::Stage;
    auto place = place_of(target);
    if (!place) return WriteFailure{Stage::NoFolder, ENOENT};
    const std::string temp = join(place->parent, ".~" + place->name + ".kova-saving");
    auto held = locks.hold(lock_key(*place));

    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (replacing && !writable_bits(old)) return WriteFailure{Stage::Replace, EACCES};

    int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return WriteFailure{Stage::Copy, errno};
    int to = create_exclusive(temp);
    if (to < 0) {
        int code = errno;
        ::close(from);
        return WriteFailure{Stage::Create, code};
    }
    int code = copy_all(from, to);
    ::close(from);
    if (code == 0 && replacing) {
        // Keep the owner and group where we may; the bits in any case.
        if (::fchown(to, old.st_uid, old.st_gid) != 0) (void)!::fchown(to, static_cast<uid_t>(-1), old.st_gid);
    }
    if (code == 0 && ::fchmod(to, replacing ? (old.st_mode & 0777) : new_file_mode()) != 0) code = errno;
    // Flushed before the rename, so that a crash leaves the old file or the new one, never an empty one.
    if (code == 0 && ::fsync(to) != 0) code = errno;
    if (::close(to) != 0 && code == 0) code = errno;
    if (code != 0) {
        ::unlink(temp.c_str());
        return WriteFailure{Stage::Copy, code};
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        code = errno;
        ::unlink(temp.c_str());
        return WriteFailure{Stage::Replace, code};
    }
    sync_folder(place->parent);
    return std::nullopt;
}

void remove_left_over(const std::string& target, TargetLocks& locks) {
    auto place = place_of(target);
    if (!place) return;
    const std::string temp = join(place->parent, ".~" + place->name + ".kova-saving");
    struct stat st {};
    if (::lstat(temp.c_str(), &st) != 0) return;  // the usual case: nothing to take the lock for
    auto held = locks.hold(lock_key(*place));
    if (::lstat(temp.c_str(), &st) == 0 && ours(st) && ::unlink(temp.c_str()) == 0) sync_folder(place->parent);
}

std::optional<std::string> write_destination(const std::string& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    auto canonical = canonicalize(target);
    if (!canonical) return std::nullopt;
    return std::move(*canonical);
}

}  // namespace kova::native
