#pragma once
// The register of the documents the user picked, opened, dropped, saved or named on the command line:
// exact canonical paths and key forms, each set behind its own lock, plus the app temp folder's canonical
// root once it is known. Entries are only ever added.
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "path_forms.hpp"

namespace kova::native {

class Allowed {
public:
    explicit Allowed(PathStyle style = PathStyle::Posix) : style_(style) {}
    ~Allowed();
    Allowed(const Allowed&) = delete;
    Allowed& operator=(const Allowed&) = delete;

    PathStyle style() const { return style_; }

    // Records the key form of `text` exactly as given (no prefix removed, not canonicalised).
    void add_key(std::string_view text);
    // Records a canonical path: the key form of its display form, then the path itself.
    void allow_path(std::string canonical);

    bool is_allowed_key(std::string_view path) const;
    bool is_allowed_path(std::string_view path) const;  // compared as paths
    // Whether a recorded key lies strictly inside the folder.
    bool is_allowed_folder(std::string_view folder) const;

    // The app temp folder's canonical root: the first one stored stays.
    const std::string* temp_root() const { return temp_.load(std::memory_order_acquire); }
    const std::string& store_temp_root(std::string root);

    // Copies of both sets, sorted, for inspection.
    std::vector<std::string> keys() const;
    std::vector<std::string> paths() const;

private:
    std::string identity(std::string_view path) const;

    PathStyle style_;
    mutable std::mutex paths_mu_;
    std::unordered_map<std::string, std::string> paths_;  // identity -> the path as recorded first
    mutable std::mutex keys_mu_;
    std::unordered_set<std::string> keys_;
    std::atomic<const std::string*> temp_{nullptr};
};

}  // namespace kova::native
