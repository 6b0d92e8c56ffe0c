#include "shell.hpp"

#include <glib.h>
#include <unistd.h>

#include <climits>
#include <mutex>

namespace kova::shell {

namespace {

struct Recorder {
    std::mutex mu;
    std::string process_app_id;
    std::map<std::string, std::map<WindowProperty, std::string>> windows;
    std::vector<recorded::PropertyWrite> writes;
    std::map<std::string, size_t> commits;
    size_t open_stores = 0;
    bool fail_store = false, fail_commit = false;
    std::optional<WindowProperty> fail_property;
};

Recorder& rec() {
    static Recorder* r = new Recorder;  // never destroyed: windows may be touched while the process ends
    return *r;
}

Error denied() { return {static_cast<long>(0x80070005), "Access is denied. (0x80070005)"}; }

}  // namespace

std::string current_exe_path() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return kFallbackExeName;
    return std::string(buf, static_cast<size_t>(n));
}

std::optional<Error> set_process_app_id(const std::string& id) {
    if (id.empty()) return Error{static_cast<long>(0x80070057), "The parameter is incorrect. (0x80070057)"};
    g_set_prgname(id.c_str());
    std::lock_guard lock(rec().mu);
    rec().process_app_id = id;
    return std::nullopt;
}

const char* property_name(WindowProperty key) {
    switch (key) {
        case WindowProperty::RelaunchCommand: return "System.AppUserModel.RelaunchCommand";
        case WindowProperty::RelaunchDisplayName: return "System.AppUserModel.RelaunchDisplayNameResource";
        case WindowProperty::RelaunchIcon: return "System.AppUserModel.RelaunchIconResource";
        case WindowProperty::AppUserModelId: return "System.AppUserModel.ID";
    }
    return "";
}

WindowPropertyStore::WindowPropertyStore(std::string window) : window_(std::move(window)) {
    std::lock_guard lock(rec().mu);
    ++rec().open_stores;
}

WindowPropertyStore::~WindowPropertyStore() {
    std::lock_guard lock(rec().mu);
    --rec().open_stores;
}

std::optional<Error> WindowPropertyStore::set(WindowProperty key, const std::string& value) {
    std::lock_guard lock(rec().mu);
    if (rec().fail_property == key) return denied();
    rec().windows[window_][key] = value;
    rec().writes.push_back({window_, key, value});
    return std::nullopt;
}

std::optional<Error> WindowPropertyStore::commit() {
    std::lock_guard lock(rec().mu);
    if (rec().fail_commit) return denied();
    ++rec().commits[window_];
    return std::nullopt;
}

std::optional<Error> open_window_store(const std::string& window, std::unique_ptr<WindowPropertyStore>& store) {
    {
        std::lock_guard lock(rec().mu);
        if (rec().fail_store) return denied();
    }
    store = std::make_unique<WindowPropertyStore>(window);
    return std::nullopt;
}

namespace recorded {

std::string process_app_id() {
    std::lock_guard lock(rec().mu);
    return rec().process_app_id;
}

std::map<WindowProperty, std::string> window(const std::string& label) {
    std::lock_guard lock(rec().mu);
    auto it = rec().windows.find(label);
    return it == rec().windows.end() ? std::map<WindowProperty, std::string>{} : it->second;
}

std::vector<PropertyWrite> writes() {
    std::lock_guard lock(rec().mu);
    return rec().writes;
}

size_t commits(const std::string& label) {
    std::lock_guard lock(rec().mu);
    auto it = rec().commits.find(label);
    return it == rec().commits.end() ? 0 : it->second;
}

size_t open_stores() {
    std::lock_guard lock(rec().mu);
    return rec().open_stores;
}

void reset() {
    std::lock_guard lock(rec().mu);
    Recorder& r = rec();
    r.process_app_id.clear();
    r.windows.clear();
    r.writes.clear();
    r.commits.clear();
    r.fail_store = r.fail_commit = false;
    r.fail_property.reset();
}

void fail_store(bool on) {
    std::lock_guard lock(rec().mu);
    rec().fail_store = on;
}

void fail_property(std::optional<WindowProperty> key) {
    std::lock_guard lock(rec().mu);
    rec().fail_property = key;
}

void fail_commit(bool on) {
    std::lock_guard lock(rec().mu);
    rec().fail_commit = on;
}

}  // namespace recorded

}  // namespace kova::shell
