#pragma once
// File-system steps shared by the stores, on descriptors so that a folder checked is the folder used.
// Failures are errno values; os_text turns one into the text a page sees.
#include <optional>
#include <string>
#include <string_view>

#include "assets.hpp"
#include "kova/result.hpp"

namespace kova::stores {

std::string os_text(int code);

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// A failed step: its errno value with os_text for it.
Error os_failure(int code);

// Creates the folder and its missing parents (following links: the per-user folders may be links).
int make_folders(const std::string& path);

// Opens a folder by its path, following links.
Result<Fd> open_folder(const std::string& path);

// One name below `dir`, never through a link; `create` makes the folder first when it is missing.
Result<Fd> open_child_folder(int dir, const std::string& name, bool create);

// The whole of a plain file (a folder or anything else that is not a plain file fails).
Result<fw::Bytes> read_whole(int fd);
int write_all(int fd, const uint8_t* data, size_t size);

// Replaces `name` in `dir` by the bytes: they go to `temp_name` (never through a link, a stale one is
// removed first), are flushed, and are renamed over `name`; the folder is flushed too. On a failure the
// target keeps its old content and the temporary file is gone.
int replace_atomic(int dir, const std::string& name, const std::string& temp_name, const uint8_t* data, size_t size);

// Removes the entry `name` of `dir`: a folder with everything below it, anything else (a link included)
// as itself. Links are never followed. ENOENT when there is nothing.
int remove_tree(int dir, const std::string& name);

}  // namespace kova::stores
