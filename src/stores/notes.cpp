/*
 * Keeps notes as files in a notes folder below the data folder and answers requests to list, read,
 * write and remove them. An entry point has resolve turn the path into checked segments, then
 * open_parent walks down to the folder holding the last one, and the work is done on that name
 * relative to the open folder. Writing creates missing folders on the way; listing, reading and
 * removing do not. The write variants differ in how they obtain path and bytes and meet in
 * write_note.
 */
#include "notes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "fs_ops.hpp"
#include "text_rules.hpp"

namespace kova::stores {

namespace {

// Counted in bytes. The temporary file of a write has a name five bytes longer, as .name.tmp.
constexpr size_t kMaxSegment = 80;
const char* const kBadPath = "노트 경로가 올바르지 않습니다";

// Slash, backslash, blanks and anything outside ASCII are refused, so an accepted segment is a
// single plain file name.
bool segment_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

// The store's folder and the note's segments, resolved but not opened.
struct Resolved {
    std::string store;
    std::vector<std::string> segments;
};

// On failure the answer for the caller is put in failed and nothing is returned; the callers pass
// that answer on unchanged.
std::optional<Resolved> resolve(fw::App& app, const StorePaths& paths, const std::string& path, host::Answer& failed) {
    auto dir = paths.data_dir(app);
    if (!dir) {
        failed = host::failure(dir.error().message);
        return std::nullopt;
    }
    auto segments = note_segments(path);
    if (!segments) {
        failed = host::failure(std::string(kBadPath) + ": " + path);
        return std::nullopt;
    }
    // A data folder given as /d or as /d/ leads to /d/notes either way.
    std::string store = !dir->empty() && dir->back() == '/' ? *dir + "notes" : *dir + "/notes";
    return Resolved{std::move(store), std::move(*segments)};
}

// The folder that holds the last segment (the store itself for an empty path, with no last segment).
Result<Fd> open_parent(const Resolved& r, bool create) {
    if (create)
        if (int e = make_folders(r.store)) return os_failure(e);
    auto dir = open_folder(r.store);
    if (!dir) return dir;
    Fd fd = std::move(*dir);
    // Stops before the last segment: for a/b/c it opens a and then b. Writing the bound as i + 1
    // keeps it right for an empty list, where size() - 1 would wrap around.
    for (size_t i = 0; i + 1 < r.segments.size(); ++i) {
        auto next = open_child_folder(fd.get(), r.segments[i], create);
        if (!next) return next;
        fd = std::move(*next);
    }
    return Result<Fd>(std::move(fd));
}

// The note's bytes; ENOENT when it, or a folder on its way, does not exist.
Result<fw::Bytes> read_note(const Resolved& r) {
    auto parent = open_parent(r, false);
    if (!parent) return parent.error();
    // An empty path names the store folder, which reads as a folder.
    Fd fd(r.segments.empty() ? ::dup(parent->get())
                             : ::openat(parent->get(), r.segments.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return os_failure(errno);
    // Accepts regular files alone, so a folder ends as an error here. So does a pipe, whose open
    // did not wait for a writer thanks to O_NONBLOCK.
    return read_whole(fd.get());
}

host::Answer write_note(fw::App& app, const StorePaths& paths, const std::string& path, const fw::Bytes& bytes) {
    host::Answer failed;
    auto r = resolve(app, paths, path, failed);
    if (!r) return failed;
    // An empty path has no last segment, and back() below needs one.
    if (r->segments.empty()) return host::failure(kBadPath);
    auto parent = open_parent(*r, true);
    if (!parent) return host::failure(parent.error().message);
    const std::string& name = r->segments.back();
    // The leading dot keeps the temporary file out of note_list, which skips hidden names.
    if (int e = replace_atomic(parent->get(), name, "." + name + ".tmp", bytes.data(), bytes.size()))
        return host::failure(os_text(e));
    return host::json_answer(nullptr);
}

}  // namespace

// Empty pieces are skipped, so a//b/ gives a and b, and an empty path gives an empty list. One bad
// segment rejects the whole path.
std::optional<std::vector<std::string>> note_segments(std::string_view path) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view seg = path.substr(start, end - start);
        start = end + 1;
        if (seg.empty()) continue;
        // Both dot names consist of allowed characters, so they need a test of their own to keep a
        // path from climbing out of the store.
        if (seg == "." || seg == ".." || seg.size() > kMaxSegment || !std::all_of(seg.begin(), seg.end(), segment_char))
            return std::nullopt;
        out.emplace_back(seg);
    }
    return out;
}

host::Answer note_list(fw::App& app, const StorePaths& paths, const std::string& path) {
    host::Answer failed;
    auto r = resolve(app, paths, path, failed);
    if (!r) return failed;
    fw::Json names = fw::Json::array();
    auto parent = open_parent(*r, false);
    // A folder that cannot be opened, for whatever reason, is answered with an empty list, not a
    // failure.
    if (!parent) return host::json_answer(names);
    Fd fd(r->segments.empty() ? ::dup(parent->get())
                              : ::openat(parent->get(), r->segments.back().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return host::json_answer(names);
    DIR* listing = ::fdopendir(fd.get());
    if (!listing) return host::json_answer(names);
    // From here the listing owns the descriptor and closedir closes it. Released any earlier, it
    // would leak when fdopendir fails.
    fd.release();
    std::vector<std::string> found;
    while (dirent* entry = ::readdir(listing)) {
        std::string name = entry->d_name;
        if (name.empty() || name[0] == '.' || !valid_utf8(name)) continue;  // hidden, "." and ".." included
        found.push_back(std::move(name));
    }
    ::closedir(listing);
    // readdir gives no fixed order; sorting by bytes makes the answer repeatable.
    std::sort(found.begin(), found.end());
    for (auto& n : found) names.push_back(std::move(n));
    return host::json_answer(std::move(names));
}

host::Answer note_read(fw::App& app, const StorePaths& paths, const std::string& path) {
    host::Answer failed;
    auto r = resolve(app, paths, path, failed);
    if (!r) return failed;
    auto bytes = read_note(*r);
    // A missing note, or a missing folder on its way, is a failure with the fixed text not-found;
    // note_read_text answers null in the same case.
    if (!bytes) return host::failure(bytes.error().code == ENOENT ? "not-found" : bytes.error().message);
    return host::bytes_answer(std::move(*bytes));
}

host::Answer note_read_text(fw::App& app, const StorePaths& paths, const std::string& path) {
    host::Answer failed;
    auto r = resolve(app, paths, path, failed);
    if (!r) return failed;
    auto bytes = read_note(*r);
    if (!bytes) return bytes.error().code == ENOENT ? host::json_answer(nullptr) : host::failure(bytes.error().message);
    std::string text(bytes->begin(), bytes->end());
    // The answer is JSON text, so other bytes are refused here; note_read hands them out
    // unchanged.
    if (!valid_utf8(text)) return host::failure("stream did not contain valid UTF-8");
    return host::json_answer(std::move(text));
}

host::Answer note_write(fw::App& app, const StorePaths& paths, const fw::InvokeRequest& request) {
    if (!request.body.raw) return host::failure("바이트 본문이 필요합니다");
    std::optional<std::string> path;
    // The body is taken up by the note's bytes, so the path travels in a header, in encoded form.
    if (auto it = request.headers.find("x-path"); it != request.headers.end()) path = decode_header_text(it->second);
    if (!path) return host::failure("x-path 머리글이 없습니다");
    return write_note(app, paths, *path, request.body.bytes);
}

host::Answer note_write_text(fw::App& app, const StorePaths& paths, const std::string& path, const std::string& text) {
    return write_note(app, paths, path, fw::Bytes(text.begin(), text.end()));
}

host::Answer note_write_b64(fw::App& app, const StorePaths& paths, const std::string& path, const std::string& data) {
    auto decoded = base64_decode(data);
    // Data that does not decode ends here, before a folder is created or a file touched.
    if (!decoded) return host::failure(decoded.error().message);
    return write_note(app, paths, path, *decoded);
}

host::Answer note_remove(fw::App& app, const StorePaths& paths, const std::string& path) {
    // Refuses an empty path and one of slashes alone. This also guarantees that segments.back()
    // below has an element, since any other path yields a segment or is rejected.
    if (path.find_first_not_of('/') == std::string::npos) return host::failure("노트 저장소 전체는 지우지 않습니다");
    host::Answer failed;
    auto r = resolve(app, paths, path, failed);
    if (!r) return failed;
    auto parent = open_parent(*r, false);
    if (!parent) return parent.error().code == ENOENT ? host::json_answer(nullptr) : host::failure(parent.error().message);
    // Takes a note or a whole folder of notes. A name that is already gone counts as done, so
    // removing twice gives the same answer.
    int e = remove_tree(parent->get(), r->segments.back());
    if (e && e != ENOENT) return host::failure(os_text(e));
    return host::json_answer(nullptr);
}

}  // namespace kova::stores
