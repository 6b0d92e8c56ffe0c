/*
 * Holds what the user has opened or picked in two registers: normalised text keys, and canonical
 * paths found by their components. Each has its own mutex, and allow_path fills both one after the
 * other without holding the two locks together. The temp root sits beside them in an atomic
 * pointer that is set once, so reading it needs no lock.
 */
#include "allowed.hpp"

#include <algorithm>

namespace kova::native {

Allowed::~Allowed() { delete temp_.load(); }

// Ending each part with NUL keeps the parts "ab", "c" distinct from "a", "bc".
std::string Allowed::identity(std::string_view path) const {
    std::string id;
    for (const auto& part : path_components(style_, path)) {
        id += part;
        id.push_back('\0');
    }
    return id;
}

void Allowed::add_key(std::string_view text) {
    std::string key = normalize_path_key(style_, text);
    std::lock_guard lock(keys_mu_);
    keys_.insert(std::move(key));
}

void Allowed::allow_path(std::string canonical) {
    add_key(display_path(style_, canonical));
    std::string id = identity(canonical);
    std::lock_guard lock(paths_mu_);
    // An entry already present keeps its first spelling.
    paths_.try_emplace(std::move(id), std::move(canonical));
}

bool Allowed::is_allowed_key(std::string_view path) const {
    std::string key = normalize_path_key(style_, path);
    std::lock_guard lock(keys_mu_);
    return keys_.count(key) != 0;
}

bool Allowed::is_allowed_path(std::string_view path) const {
    std::string id = identity(path);
    std::lock_guard lock(paths_mu_);
    return paths_.count(id) != 0;
}

// The added separator makes "/srv/doc" match "/srv/doc/x" but not "/srv/docs/x". Only the recorded
// text is consulted, so a network folder can be tested without touching it.
bool Allowed::is_allowed_folder(std::string_view folder) const {
    std::string prefix = normalize_path_key(style_, folder);
    prefix.push_back(path_separator(style_));
    std::lock_guard lock(keys_mu_);
    return std::any_of(keys_.begin(), keys_.end(), [&](const std::string& k) { return k.compare(0, prefix.size(), prefix) == 0; });
}

const std::string& Allowed::store_temp_root(std::string root) {
    auto* mine = new std::string(std::move(root));
    const std::string* expected = nullptr;
    // On failure the exchange loads the stored pointer into expected, which is why it can be
    // returned. The winning string is freed only by the destructor, so references handed out stay
    // valid until then.
    if (temp_.compare_exchange_strong(expected, mine, std::memory_order_acq_rel)) return *mine;
    delete mine;  // another thread stored one first; that one stays
    return *expected;
}

std::vector<std::string> Allowed::keys() const {
    std::vector<std::string> out;
    {
        std::lock_guard lock(keys_mu_);
        out.assign(keys_.begin(), keys_.end());
    }
    // Sorted on the copy, after the lock is released.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> Allowed::paths() const {
    std::vector<std::string> out;
    {
        std::lock_guard lock(paths_mu_);
        for (const auto& [id, path] : paths_) out.push_back(path);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace kova::native
