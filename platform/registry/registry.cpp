/*
 * Keeps a tree of keys and text values in one JSON file and offers registry-style calls on it. A
 * Key keeps a path and no pointer into the tree, so its calls start afresh: split the path, check
 * it against the denied list, take a Store, find the node, and for a change commit the tree. A
 * Store locks a side file, reads and parses the whole data file, and lets the lock go when it is
 * destroyed. A Batch keeps one writing Store open, which calls on the same thread and hive data
 * borrow, so that many changes end in one write. Failure of a Store has to be checked before its
 * tree is used.
 */
#include "registry.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

namespace kova::registry {

namespace {

using Json = nlohmann::ordered_json;

// Folds ASCII letters only; other bytes, including those of UTF-8 sequences, have to match
// exactly. Both name comparison and the sorting in subkeys() rest on it.
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The code is kStoreIo whatever went wrong; the system's own reason is given in the text alone.
Error io_error(const char* what, int err) {
    return {kStoreIo, std::string("The registry store could not be ") + what + ": " + std::strerror(err) + " (os error " +
                          std::to_string(kStoreIo) + ")"};
}

// A node is {"values": {name: text}, "keys": {name: node}}; either member may be missing.
Json* child(Json& node, std::string_view name) {
    // Goes through the names one by one, because a JSON object's own lookup is case-sensitive and
    // names here are not.
    auto keys = node.find("keys");
    if (keys == node.end()) return nullptr;
    for (auto& [n, sub] : keys->items())
        if (same_name(n, name)) return &sub;
    return nullptr;
}

// Follows the first `count` names. A count of 0 gives the root, and a missing name on the way
// gives null.
Json* resolve(Json& tree, const std::vector<std::string>& names, size_t count) {
    Json* node = &tree;
    for (size_t i = 0; i < count && node; ++i) node = child(*node, names[i]);
    return node;
}

bool erase_child(Json& node, std::string_view name) {
    auto keys = node.find("keys");
    if (keys == node.end()) return false;
    for (auto it = keys->begin(); it != keys->end(); ++it)
        if (same_name(it.key(), name)) {
            keys->erase(it);
            return true;
        }
    return false;
}

bool has_subkeys(const Json& node) {
    auto keys = node.find("keys");
    return keys != node.end() && !keys->empty();
}

// Compares whole names, not characters: "Software\Ko" is no prefix of "Software\Kova", while
// "software" is. An empty prefix matches every path.
bool is_prefix(const std::vector<std::string>& prefix, const std::vector<std::string>& names) {
    if (prefix.size() > names.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (!same_name(prefix[i], names[i])) return false;
    return true;
}

}  // namespace

Error make_error(int code) {
    const char* text = "Unknown error.";
    switch (code) {
        case kNotFound: text = "The system cannot find the file specified."; break;
        case kAccessDenied: text = "Access is denied."; break;
        case kInvalidParameter: text = "The parameter is incorrect."; break;
        case kCorrupt: text = "The configuration registry database is corrupt."; break;
        case kKeyDeleted: text = "Illegal operation attempted on a registry key that has been marked for deletion."; break;
        default: break;
    }
    return {code, std::string(text) + " (os error " + std::to_string(code) + ")"};
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// The empty path is valid and gives no names, meaning the key itself. "A\B" gives "A" and "B"; a
// leading, trailing or doubled backslash produces an empty name, and the whole path is refused.
std::optional<std::vector<std::string>> split_path(std::string_view path) {
    std::vector<std::string> names;
    if (path.empty()) return names;
    size_t start = 0;
    for (;;) {
        size_t end = path.find('\\', start);
        std::string_view name = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (name.empty()) return std::nullopt;
        names.emplace_back(name);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return names;
}

// What an open batch shares with calls on its thread. The thread id is taken at construction and
// decides who may borrow the store; `changed` records whether there is anything to write at the
// end.
struct BatchState {
    std::thread::id thread = std::this_thread::get_id();
    std::unique_ptr<Hive::Store> store;
    bool changed = false;
};

// One locked look at the file: shared for reading, exclusive for a change, which is written back whole.
class Hive::Store {
public:
    Store(const HiveData& hive, bool write) : file_(hive.file), write_(write), fresh_(fresh_tree(hive.user_profile)) {
        BatchState* batch = hive.batch.load();
        // Inside this thread's own batch the tree is borrowed and no lock is taken. A second open
        // of the lock file would count as another holder for flock, and the thread would wait for
        // itself. The batch's failure is passed on, so calls inside it report it too.
        if (batch && batch->thread == std::this_thread::get_id()) {
            batch_ = batch;
            tree_ = &batch->store->tree();
            failure_ = batch->store->failure();
            return;
        }
        std::error_code ec;
        std::filesystem::path dir = file_.parent_path();
        if (write_ && !dir.empty() && !std::filesystem::exists(dir, ec)) {
            std::filesystem::create_directories(dir, ec);
            // The directory is closed to other users when it is created here; one that already
            // exists keeps its mode.
            if (!ec) ::chmod(dir.c_str(), 0700);
        }
        // The lock is on a file of its own because commit() replaces the data file by rename. A
        // lock on the data file would stay with the old file, and the next process would lock the
        // new one without waiting.
        std::string lock_path = file_.string() + ".lock";
        lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (lock_fd_ < 0) {
            // Nothing to read yet and nowhere to write: an empty hive for readers.
            if (!write_ && errno == ENOENT) {
                own_ = fresh_;
                return;
            }
            failure_ = io_error("locked", errno);
            return;
        }
        // Readers share the lock and a writer holds it alone. The wait has no time limit, and a
        // signal merely restarts it.
        while (::flock(lock_fd_, write_ ? LOCK_EX : LOCK_SH) != 0) {
            if (errno == EINTR) continue;
            failure_ = io_error("locked", errno);
            return;
        }
        std::ifstream in(file_, std::ios::binary);
        // No data file yet means a fresh tree, which reaches the disk with the first commit.
        if (!in) {
            own_ = fresh_;
            return;
        }
        std::stringstream text;
        text << in.rdbuf();
        // With exceptions turned off, text that does not parse comes back as a discarded value,
        // tested below.
        own_ = Json::parse(text.str(), nullptr, false);
        // A damaged store is never overwritten: every call fails until someone repairs or removes it.
        if (own_.is_discarded() || !own_.is_object()) failure_ = make_error(kCorrupt);
    }
    ~Store() {
        if (lock_fd_ >= 0) ::close(lock_fd_);  // releases the lock
    }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const Status& failure() const { return failure_; }
    Json& tree() { return *tree_; }

    Status commit() {
        // A borrowed tree is not written here. The change is noted, and Batch::commit() writes it
        // with the rest.
        if (batch_) {
            batch_->changed = true;
            return {};
        }
        // Bytes that are not valid UTF-8 are written as the replacement character; the default
        // handler would throw instead.
        std::string text = tree_->dump(1, '\t', false, Json::error_handler_t::replace);
        text += '\n';
        // The new text goes to a side file, is flushed to disk, and then takes the data file's
        // place in a single rename. A crash before the rename leaves the old store whole, and
        // writing in place could leave half a file.
        std::string tmp = file_.string() + ".tmp";
        ::unlink(tmp.c_str());  // a leftover of a writer that died; we hold the lock
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return io_error("written", errno);
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // errno is saved first, since the clean-up calls can overwrite it.
                int err = errno;
                ::close(fd);
                ::unlink(tmp.c_str());
                return io_error("written", err);
            }
            done += static_cast<size_t>(n);
        }
        if (::fsync(fd) != 0 || ::close(fd) != 0) {
            int err = errno;
            ::unlink(tmp.c_str());
            return io_error("written", err);
        }
        if (::rename(tmp.c_str(), file_.c_str()) != 0) {
            int err = errno;
            ::unlink(tmp.c_str());
            return io_error("written", err);
        }
        return {};
    }

private:
    // A user's hive starts with Software\Classes, so this key can be opened before anything has
    // been written. Other hives start empty.
    static Json fresh_tree(bool user_profile) {
        if (!user_profile) return Json::object();
        return Json{{"keys", {{"Software", {{"keys", {{"Classes", Json::object()}}}}}}}};
    }
    std::filesystem::path file_;
    bool write_;
    Json fresh_;
    int lock_fd_ = -1;
    Json own_;
    // Points at this object's own tree unless a batch's tree is borrowed. As it can point into the
    // object itself, a Store is not copied.
    Json* tree_ = &own_;
    BatchState* batch_ = nullptr;
    Status failure_;
};

// Opens a batch on this hive's data. A batch inside another on the same thread gets no state: its
// commit does nothing and reports success, and its changes are written by the outer one.
Hive::Batch::Batch(const Hive& hive) : hive_(hive.data_) {
    BatchState* open = hive_->batch.load();
    if (open && open->thread == std::this_thread::get_id()) return;  // the open batch takes it all
    state_ = std::make_unique<BatchState>();
    // Waits here for another thread's batch, which holds the lock.
    state_->store = std::make_unique<Hive::Store>(*hive_, true);
    BatchState* none = nullptr;
    // If another batch is registered at this moment, this one drops its state and its lock, and
    // calls made under it load and write by themselves.
    if (!hive_->batch.compare_exchange_strong(none, state_.get())) state_.reset();
}

// A batch that goes out of scope is still written, but its error is lost. Call commit() first to
// see the result; the destructor then finds no state and does nothing.
Hive::Batch::~Batch() { (void)commit(); }

Status Hive::Batch::commit() {
    if (!state_) return {};
    // Unregistered first, so that later calls take their own Store. The batch's store has borrowed
    // nothing, so its commit() really writes the file, and the lock is held until the state is
    // reset.
    hive_->batch.store(nullptr);
    Status result;
    // With no change the file is left untouched. A store that failed to load is not written
    // either; calls made inside the batch have returned that failure.
    if (state_->changed && state_->store->failure().ok()) result = state_->store->commit();
    state_.reset();  // releases the lock
    return result;
}

Hive::Hive(std::filesystem::path file, bool user_profile) : data_(std::make_shared<HiveData>()) {
    data_->file = std::move(file);
    data_->user_profile = user_profile;
}

// An empty XDG_DATA_HOME counts as unset. With HOME=/home/u the base is then /home/u/.local/share,
// and without HOME it is /tmp/.local/share.
std::filesystem::path Hive::current_user_file() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path base = xdg && *xdg ? std::filesystem::path(xdg)
                                             : std::filesystem::path(home ? home : "/tmp") / ".local" / "share";
    return base / "com.veltrima.suite" / "registry" / "current-user.json";
}

namespace {
// Guards the list below, which holds denied paths separated by semicolons for hives that
// current_user() makes.
std::mutex denied_lock;
std::string denied_in_current_user;
}  // namespace

// Replaces the whole list. Hives made earlier keep the denials they were given.
void Hive::deny_in_current_user(std::string list) {
    std::lock_guard lock(denied_lock);
    denied_in_current_user = std::move(list);
}

// Builds new hive data on each call, so a batch opened on one returned hive is not seen through
// another. The list is copied under the lock and taken apart after it is released.
Hive Hive::current_user() {
    Hive hive(current_user_file(), true);
    std::string deny;
    {
        std::lock_guard lock(denied_lock);
        deny = denied_in_current_user;
    }
    {
        std::string_view list(deny);
        // "A;B\C" denies "A" in the first round and "B\C" in the second, where no semicolon is
        // left and the rest is taken whole. Empty pieces are dropped by deny().
        while (!list.empty()) {
            size_t end = list.find(';');
            hive.deny(list.substr(0, end));
            list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        }
    }
    return hive;
}

// An empty or malformed path adds nothing. An empty entry would be a prefix of every key and so
// deny the whole hive.
void Hive::deny(std::string_view path) {
    if (auto names = split_path(path); names && !names->empty()) data_->denied.push_back(*names);
}

// A denial covers the named key and everything below it.
bool HiveData::is_denied(const std::vector<std::string>& names) const {
    for (const auto& d : denied)
        if (is_prefix(d, names)) return true;
    return false;
}

// Adds a backslash just between two non-empty parts, because split_path() refuses empty names.
std::string Key::join(std::string_view subkey) const {
    if (path_.empty()) return std::string(subkey);
    if (subkey.empty()) return path_;
    return path_ + "\\" + std::string(subkey);
}

namespace {

// What every call does first: the names of the key (and of a subkey), the access check and the lock.
struct Target {
    std::vector<std::string> self;  // the key's own names
    std::vector<std::string> full;  // self followed by the subkey's names
};

// For the key "Software" and the subkey "A\B", self is {Software} and full is {Software, A, B}.
// With an empty subkey both lists are equal, which remove_key() and remove_tree() test for. If
// either path is malformed, `error` is set and nothing is returned.
std::optional<Target> target_of(const std::string& self_path, std::string_view subkey, Error& error) {
    auto self = split_path(self_path);
    auto sub = split_path(subkey);
    if (!self || !sub) {
        error = make_error(kInvalidParameter);
        return std::nullopt;
    }
    Target t{*self, *self};
    t.full.insert(t.full.end(), sub->begin(), sub->end());
    return t;
}

std::string join_names(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) {
        if (!out.empty()) out += '\\';
        out += n;
    }
    return out;
}

// Looks for a denial at this node or deeper. `names` is one path shared by the whole walk: each
// level adds its name and takes it off again, so the caller gets it back unchanged.
bool subtree_denied(const Json& node, std::vector<std::string>& names, const std::function<bool(const std::vector<std::string>&)>& denied) {
    if (denied(names)) return true;
    auto keys = node.find("keys");
    if (keys == node.end()) return false;
    for (const auto& [name, sub] : keys->items()) {
        names.push_back(name);
        bool hit = subtree_denied(sub, names, denied);
        names.pop_back();
        if (hit) return true;
    }
    return false;
}

}  // namespace

// The path is checked for denial before the lock is taken, so a denied path fails without touching
// the file. The key returned holds no lock, and another process may remove it later; calls on it
// then give kKeyDeleted.
Result<Key> Key::open(std::string_view subkey) const {
    Error error;
    auto t = target_of(path_, subkey, error);
    if (!t) return error;
    if (hive_->is_denied(t->full)) return make_error(kAccessDenied);
    Hive::Store store(*hive_, false);
    if (!store.failure().ok()) return store.failure().error();
    // Separates two failures: this key itself has gone (kKeyDeleted), or it is there and the
    // subkey is not (kNotFound).
    if (!resolve(store.tree(), t->self, t->self.size())) return make_error(kKeyDeleted);
    // Keep the names as they were created, like a handle's name would.
    std::vector<std::string> names;
    Json* node = &store.tree();
    for (const auto& n : t->full) {
        auto keys = node->find("keys");
        Json* next = nullptr;
        if (keys != node->end())
            for (auto& [stored, sub] : keys->items())
                if (same_name(stored, n)) {
                    names.push_back(stored);
                    next = &sub;
                    break;
                }
        if (!next) return make_error(kNotFound);
        node = next;
    }
    return Key(hive_, join_names(names));
}

// Opens the path and makes whatever levels are missing, all in one commit. If every level exists,
// nothing is written.
Result<Key> Key::create(std::string_view subkey) const {
    Error error;
    auto t = target_of(path_, subkey, error);
    if (!t) return error;
    if (hive_->is_denied(t->full)) return make_error(kAccessDenied);
    Hive::Store store(*hive_, true);
    if (!store.failure().ok()) return store.failure().error();
    if (!resolve(store.tree(), t->self, t->self.size())) return make_error(kKeyDeleted);
    std::vector<std::string> names;
    Json* node = &store.tree();
    bool changed = false;
    for (const auto& n : t->full) {
        Json* next = nullptr;
        auto keys = node->find("keys");
        if (keys != node->end())
            for (auto& [stored, sub] : keys->items())
                if (same_name(stored, n)) {
                    names.push_back(stored);
                    next = &sub;
                    break;
                }
        if (!next) {
            // A new entry starts as null, so it is made an empty object at once; a level without
            // subkeys would otherwise be stored as null and not as a node.
            next = &(*node)["keys"][n];
            *next = Json::object();
            // A new level keeps the caller's spelling, while an existing one above keeps the
            // spelling it was created with.
            names.push_back(n);
            changed = true;
        }
        node = next;
    }
    if (changed)
        if (Status done = store.commit(); !done.ok()) return done.error();
    return Key(hive_, join_names(names));
}

Result<std::string> Key::get(std::string_view name) const {
    Error error;
    auto t = target_of(path_, "", error);
    if (!t) return error;
    if (hive_->is_denied(t->self)) return make_error(kAccessDenied);
    Hive::Store store(*hive_, false);
    if (!store.failure().ok()) return store.failure().error();
    Json* node = resolve(store.tree(), t->self, t->self.size());
    if (!node) return make_error(kKeyDeleted);
    auto values = node->find("values");
    if (values != node->end())
        for (auto& [stored, value] : values->items())
            if (same_name(stored, name) && value.is_string()) return value.get<std::string>();
    return make_error(kNotFound);
}

Status Key::set(std::string_view name, std::string_view value) const {
    Error error;
    auto t = target_of(path_, "", error);
    if (!t) return error;
    if (hive_->is_denied(t->self)) return make_error(kAccessDenied);
    Hive::Store store(*hive_, true);
    if (!store.failure().ok()) return store.failure();
    Json* node = resolve(store.tree(), t->self, t->self.size());
    if (!node) return make_error(kKeyDeleted);
    // Indexing creates a missing "values" member as null, which the next line turns into an
    // object.
    Json& values = (*node)["values"];
    if (!values.is_object()) values = Json::object();
    for (auto& [stored, v] : values.items())
        if (same_name(stored, name)) {
            // The value is replaced in place and the first spelling of the name stays: setting
            // "PATH" where "Path" exists changes the text of "Path" and adds no second entry.
            v = std::string(value);
            return store.commit();
        }
    values[std::string(name)] = std::string(value);
    return store.commit();
}

Status Key::remove_value(std::string_view name) const {
    Error error;
    auto t = target_of(path_, "", error);
    if (!t) return error;
    if (hive_->is_denied(t->self)) return make_error(kAccessDenied);
    Hive::Store store(*hive_, true);
    if (!store.failure().ok()) return store.failure();
    Json* node = resolve(store.tree(), t->self, t->self.size());
    if (!node) return make_error(kKeyDeleted);
    auto values = node->find("values");
    if (values != node->end())
        for (auto it = values->begin(); it != values->end(); ++it)
            if (same_name(it.key(), name)) {
                // Erasing invalidates the iterator, so the loop is left at once.
                values->erase(it);
                return store.commit();
            }
    return make_error(kNotFound);
}

Status Key::remove_key(std::string_view subkey) const {
    Error error;
    auto t = target_of(path_, subkey, error);
    if (!t) return error;
    // A key cannot remove itself this way. The check also proves that `full` has at least one
    // name, which size() - 1 and back() below depend on.
    if (t->full.size() == t->self.size()) return make_error(kInvalidParameter);
    if (hive_->is_denied(t->full)) return make_error(kAccessDenied);
    Hive::Store store(*hive_, true);
    if (!store.failure().ok()) return store.failure();
    if (!resolve(store.tree(), t->self, t->self.size())) return make_error(kKeyDeleted);
    Json* parent = resolve(store.tree(), t->full, t->full.size() - 1);
    Json* node = parent ? child(*parent, t->full.back()) : nullptr;
    if (!node) return make_error(kNotFound);
    // A key that has subkeys is refused, so a denied key further down cannot be removed along with
    // it. Values alone do not prevent removal.
    if (has_subkeys(*node)) return make_error(kAccessDenied);
    erase_child(*parent, t->full.back());
    return store.commit();
}

// Removes a key with everything under it, or nothing at all: the whole subtree is checked before
// the first change.
Status Key::remove_tree(std::string_view subkey) const {
    Error error;
    auto t = target_of(path_, subkey, error);
    if (!t) return error;
    if (hive_->is_denied(t->full)) return make_error(kAccessDenied);
    Hive::Store store(*hive_, true);
    if (!store.failure().ok()) return store.failure();
    if (!resolve(store.tree(), t->self, t->self.size())) return make_error(kKeyDeleted);
    Json* node = resolve(store.tree(), t->full, t->full.size());
    if (!node) return make_error(kNotFound);
    std::vector<std::string> names = t->full;
    // The earlier check finds denials at or above this key; this one finds those below. With "A\B"
    // denied, removing "A" passes the first and is stopped here.
    if (subtree_denied(*node, names, [&](const std::vector<std::string>& n) { return hive_->is_denied(n); }))
        return make_error(kAccessDenied);
    if (t->full.size() == t->self.size()) {
        // No subkey named: empty the key itself, as the system call does.
        *node = Json::object();
    } else {
        // The parent is certain to resolve, since the node below it was found in the same locked
        // tree.
        erase_child(*resolve(store.tree(), t->full, t->full.size() - 1), t->full.back());
    }
    return store.commit();
}

Result<std::vector<std::string>> Key::subkeys() const {
    Error error;
    auto t = target_of(path_, "", error);
    if (!t) return error;
    if (hive_->is_denied(t->self)) return make_error(kAccessDenied);
    Hive::Store store(*hive_, false);
    if (!store.failure().ok()) return store.failure().error();
    Json* node = resolve(store.tree(), t->self, t->self.size());
    if (!node) return make_error(kKeyDeleted);
    std::vector<std::string> out;
    if (auto keys = node->find("keys"); keys != node->end())
        for (auto& [name, sub] : keys->items()) out.push_back(name);
    // Sorts without regard to ASCII case: "b", "A", "C" come out as "A", "b", "C", where plain
    // byte order would put "b" last.
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return fold(x) < fold(y); });
    });
    return out;
}

// Names come in stored order, not sorted. The ordered JSON type keeps insertion order through
// saving and loading, and set() replaces in place, so a changed value keeps its position.
Result<std::vector<std::string>> Key::value_names() const {
    Error error;
    auto t = target_of(path_, "", error);
    if (!t) return error;
    if (hive_->is_denied(t->self)) return make_error(kAccessDenied);
    Hive::Store store(*hive_, false);
    if (!store.failure().ok()) return store.failure().error();
    Json* node = resolve(store.tree(), t->self, t->self.size());
    if (!node) return make_error(kKeyDeleted);
    std::vector<std::string> out;
    if (auto values = node->find("values"); values != node->end())
        for (auto& [name, v] : values->items()) out.push_back(name);
    return out;
}

}  // namespace kova::registry
