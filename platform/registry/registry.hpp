#pragma once
// The current user's registry hive, kept in one file under the local application folder. Keys hold a
// default value and named string values; key and value names compare without regard to ASCII case and
// keep the case they were created with. Every call reads the file; every change rewrites it whole
// through a temporary file and rename, under an advisory lock shared with other processes.
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kova/result.hpp"

namespace kova::registry {

// A failed registry call: the system's error number and text ("Access is denied. (os error 5)").
using Error = kova::Error;
template <class T>
using Result = kova::Result<T>;
using Status = kova::Status;

enum : int {
    kNotFound = 2,
    kAccessDenied = 5,
    kInvalidParameter = 87,
    kCorrupt = 1009,
    kStoreIo = 1016,
    kKeyDeleted = 1018,
};

Error make_error(int code);

// Where a hive lives and what it refuses; shared by the hive and every key taken from it.
struct BatchState;

struct HiveData {
    std::filesystem::path file;
    bool user_profile = false;
    std::vector<std::vector<std::string>> denied;
    bool is_denied(const std::vector<std::string>& names) const;
    // The batch begun on this hive, if any; only the thread that began it uses it.
    mutable std::atomic<BatchState*> batch{nullptr};
};

class Hive;

// An open key. Like a system key handle it names the key by its path (and stays usable after the Hive
// object it came from is gone); a key deleted after it was opened answers every call with kKeyDeleted.
class Key {
public:
    const std::string& path() const { return path_; }
    Result<Key> open(std::string_view subkey) const;
    Result<Key> create(std::string_view subkey) const;
    // The empty name is the key's default (unnamed) value.
    Result<std::string> get(std::string_view name) const;
    Status set(std::string_view name, std::string_view value) const;
    Status remove_value(std::string_view name) const;
    // Removes an empty subkey; a subkey that has subkeys of its own is refused with kAccessDenied.
    Status remove_key(std::string_view subkey) const;
    // Removes the subkey and everything beneath it.
    Status remove_tree(std::string_view subkey) const;
    // Subkey names in alphabetical order (ignoring ASCII case); value names in the order they were made.
    Result<std::vector<std::string>> subkeys() const;
    Result<std::vector<std::string>> value_names() const;

private:
    friend class Hive;
    Key(std::shared_ptr<const HiveData> hive, std::string path) : hive_(std::move(hive)), path_(std::move(path)) {}
    std::string join(std::string_view subkey) const;
    std::shared_ptr<const HiveData> hive_;
    std::string path_;  // from the hive's root, '\\' between names; empty for the root
};

class Hive {
public:
    explicit Hive(std::filesystem::path file, bool user_profile = false);
    // HKEY_CURRENT_USER: <local application folder>/registry/current-user.json, with the keys named by
    // deny_in_current_user refused. Like a new user's profile, a store not written yet already holds
    // Software\Classes.
    static Hive current_user();
    // Test builds only (KOVA_REGISTRY_DENY): the keys, ';' between them, that current_user() refuses from
    // now on; empty refuses none.
    static void deny_in_current_user(std::string list);
    static std::filesystem::path current_user_file();

    const std::filesystem::path& file() const { return data_->file; }
    Key root() const { return Key(data_, ""); }
    Result<Key> open(std::string_view path) const { return root().open(path); }
    Result<Key> create(std::string_view path) const { return root().create(path); }

    // Every access to this key and to the keys beneath it fails with kAccessDenied (tests).
    void deny(std::string_view path);

    class Store;  // one locked look at the file

    // Keeps the store locked and in memory from here to commit() or the end of the batch, then writes
    // it once: a run of many changes (the shell registration makes hundreds) costs one write. Calls on
    // this hive's keys from the thread that began it read and change the batch; other threads and
    // processes wait for the lock. Batches do not nest.
    class Batch {
    public:
        explicit Batch(const Hive& hive);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Writes what changed and ends the batch; the write's failure, if any.
        Status commit();

    private:
        std::shared_ptr<HiveData> hive_;
        std::unique_ptr<BatchState> state_;
    };

private:
    std::shared_ptr<HiveData> data_;
};

// A key path split at '\\' into its names; the empty path is the root. Nothing when a name is empty.
std::optional<std::vector<std::string>> split_path(std::string_view path);
bool same_name(std::string_view a, std::string_view b);

}  // namespace kova::registry
