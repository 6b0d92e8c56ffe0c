#include "remote_cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "remote_digest.hpp"

namespace kova::desktop {

namespace fs = std::filesystem;

namespace {

// A regular file of exactly `size` bytes, or nothing.
std::optional<fw::Bytes> read_cached(const fs::path& path, uint64_t size) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<fw::Bytes> out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) == size) {
        fw::Bytes bytes(size);
        size_t done = 0;
        while (done < size) {
            ssize_t n = ::read(fd, bytes.data() + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        if (done == size) out = std::move(bytes);
    }
    ::close(fd);
    return out;
}

// A fresh file (a stale one of the same name is removed first), written whole and flushed, so that a
// complete name never stands for a partly written file after a crash.
Error os_error(int code) { return {code, std::strerror(code)}; }

Status write_part(const fs::path& path, const fw::Bytes& bytes) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return os_error(errno);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return os_error(errno);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            Error error = os_error(errno);
            ::close(fd);
            return error;
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) return os_error(errno);
    return {};
}

void append_escaped(std::string& out, const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::strchr("-._~/!$&'()*+,;=:@", c) != nullptr;
        if (plain && c != 0) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
}

}  // namespace

std::string remote_url(const RemoteManifest& manifest, const std::string& rel) {
    std::string url = manifest.site + "/v/";
    append_escaped(url, manifest.build);
    url += '/';
    append_escaped(url, rel);
    return url;
}

RemoteCache::RemoteCache(std::unique_ptr<HttpClient> client) : client_(std::move(client)) {}

void RemoteCache::set_folder(fs::path folder) {
    std::call_once(folder_once_, [&] {
        folder_ = std::move(folder);
        folder_set_.store(true, std::memory_order_release);
    });
}

std::optional<fs::path> RemoteCache::folder() const {
    if (!folder_set_.load(std::memory_order_acquire)) return std::nullopt;
    return folder_;
}

// The cached file when its length and, the first time in this run, its digest match the entry: the
// file is code and data the pages run, and anything on this machine may have changed it since it was
// stored. A copy that fails is a miss and is downloaded again.
std::optional<fw::Bytes> RemoteCache::cached_copy(const fs::path& path, const RemoteFile& entry) {
    auto bytes = read_cached(path, entry.size);
    if (!bytes) return std::nullopt;
    {
        std::lock_guard<std::mutex> hold(verified_mu_);
        if (verified_.count(entry.sha256)) return bytes;
    }
    if (sha256_hex(*bytes) != entry.sha256) return std::nullopt;
    mark_verified(entry.sha256);
    return bytes;
}

void RemoteCache::mark_verified(const std::string& sha256) {
    std::lock_guard<std::mutex> hold(verified_mu_);
    verified_.insert(sha256);
}

std::shared_ptr<std::mutex> RemoteCache::digest_lock(const std::string& sha256) {
    std::lock_guard<std::mutex> hold(locks_mu_);
    auto& slot = locks_[sha256];
    if (!slot) slot = std::make_shared<std::mutex>();
    return slot;
}

Result<fw::Bytes> RemoteCache::fetch(const RemoteManifest& manifest, const std::string& rel, const RemoteFile& entry) {
    if (!folder_set_.load(std::memory_order_acquire)) return fail("받은 파일 폴더를 아직 모릅니다");
    // The digest names a file in the folder; any other form could name a path outside it.
    if (!is_sha256_text(entry.sha256)) return fail(rel + ": SHA-256 값이 올바른 꼴이 아닙니다");
    const fs::path cached = folder_ / entry.sha256;

    if (auto hit = cached_copy(cached, entry)) return std::move(*hit);

    auto lock = digest_lock(entry.sha256);
    std::lock_guard<std::mutex> hold(*lock);
    // Another request for the same digest may have stored it while this one waited.
    if (auto hit = cached_copy(cached, entry)) return std::move(*hit);

    const std::string url = remote_url(manifest, rel);
    const uint64_t limit = entry.size == UINT64_MAX ? entry.size : entry.size + 1;
    Result<fw::Bytes> got = client_->get(url, limit);
    if (!got) return fail(url + ": " + got.error().message);
    if (got->size() != entry.size)
        return fail(rel + ": 크기가 다릅니다(" + std::to_string(got->size()) + " ≠ " + std::to_string(entry.size) + ")");
    if (sha256_hex(*got) != entry.sha256) return fail(rel + ": 내용 확인(SHA-256)이 맞지 않습니다");

    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec) return Error{ec.value(), ec.message()};
    fs::path part = folder_ / (entry.sha256 + ".part");
    if (Status written = write_part(part, *got); !written.ok()) return written.error();
    // A failed rename still serves the bytes in hand; the next request downloads again.
    if (::rename(part.c_str(), cached.c_str()) == 0) mark_verified(entry.sha256);
    return got;
}

}  // namespace kova::desktop
