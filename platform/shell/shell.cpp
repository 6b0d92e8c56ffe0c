/*
 * Starts other programs, finds the desktop's settings panel for default applications, and keeps
 * window properties in memory. run_program() waits for its child and collects the output, while
 * launch_program() lets the child run on; both go through spawn(). Window properties pass from
 * open_window_store() through a WindowPropertyStore into one process-wide Recorder, guarded by its
 * mutex. The functions in recorded read copies of that state, clear it, or switch on failures that
 * the store calls then report.
 */
#include "shell.hpp"

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>

extern char** environ;

namespace kova::shell {

namespace {

// Shared by all window stores and read or changed under mu. windows holds the latest value of each
// property, writes holds every successful set in order, and open_stores counts the store objects
// now alive.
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

// posix_spawnp of argv[0], searched on PATH; the child starts with every signal unblocked and at its
// default, whatever this thread masks. 0 or the errno value of the failure.
int spawn(pid_t& pid, const std::vector<std::string>& argv, const posix_spawn_file_actions_t* files) {
    // The pointers refer to argv's own strings, so argv must stay unchanged until the spawn
    // returns. The list ends with a null pointer, as exec requires; callers refuse an empty argv,
    // which would leave args[0] null.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // Without these flags the mask and the default set above would be ignored, and the child would
    // inherit blocked and ignored signals.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    int rc = ::posix_spawnp(&pid, args[0], files, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    return rc;
}

}  // namespace

std::string current_exe_path() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    // readlink() adds no terminator and cuts a long path silently, so a result that fills the
    // buffer may be incomplete and the fallback name is used.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return kFallbackExeName;
    return std::string(buf, static_cast<size_t>(n));
}

ProgramRun run_program(const std::vector<std::string>& argv) {
    ProgramRun run;
    if (argv.empty() || argv[0].empty()) return run;
    int out[2];
    // Close-on-exec keeps both pipe ends out of the new program; the copy made on descriptor 1 by
    // the dup2 action does not carry the flag and stays open.
    if (::pipe2(out, O_CLOEXEC) != 0) return run;

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files, out[1], 1);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = spawn(pid, argv, &files);
    posix_spawn_file_actions_destroy(&files);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return run;
    }
    char buf[4096];
    // Read to the end before waiting: a child that fills the pipe would block, and waitpid() would
    // never return. The end is seen only once no writer is left, which is why the parent closes
    // out[1] first.
    for (;;) {
        ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        run.output.append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return run;
    // A program killed by a signal has no exit code; status then keeps its initial value, though
    // the output read so far is returned.
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

Status launch_program(const std::vector<std::string>& argv) {
    if (argv.empty()) return Error{EINVAL, std::strerror(EINVAL)};
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, so rc is used here and not errno. Success
    // means the program was started, not that it did its work.
    if (int rc = spawn(pid, argv, nullptr); rc != 0) return Error{rc, std::strerror(rc)};
    // Not awaited: the program runs on by itself; this thread only collects its exit.
    std::thread([pid] {
        // Collecting the exit keeps the finished child from remaining as a zombie; an interrupted
        // wait is repeated.
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

bool has_program(const std::string& name) {
    // A name with a slash would be a path and not something to look up on PATH.
    if (name.empty() || name.find('/') != std::string::npos) return false;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH entry traditionally means the current directory; it is skipped here.
        if (dir.empty()) continue;
        std::string full = dir + "/" + name;
        struct stat st {};
        // The regular-file test is needed because directories usually pass the X_OK check as well.
        if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(full.c_str(), X_OK) == 0) return true;
    }
    return false;
}

std::optional<std::vector<std::string>> default_apps_settings_command() {
    struct Panel {
        const char* desktop;  // as XDG_CURRENT_DESKTOP names it, compared without case
        std::vector<std::string> argv;
    };
    // Order matters within one desktop: for kde, systemsettings is tried before systemsettings5.
    static const Panel panels[] = {
        {"gnome", {"gnome-control-center", "default-apps"}},
        {"unity", {"gnome-control-center", "default-apps"}},
        {"kde", {"systemsettings", "kcm_componentchooser"}},
        {"kde", {"systemsettings5", "kcm_componentchooser"}},
        {"xfce", {"xfce4-mime-settings"}},
        {"x-cinnamon", {"cinnamon-settings", "default"}},
        {"cinnamon", {"cinnamon-settings", "default"}},
        {"mate", {"mate-default-applications-properties"}},
        {"lxqt", {"lxqt-config-file-associations"}},
    };
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    std::stringstream names(current ? current : "");
    std::string name;
    // The variable may list several names, and earlier ones win. With "ubuntu:GNOME", ubuntu
    // matches no panel, then gnome does, provided gnome-control-center is on PATH.
    while (std::getline(names, name, ':')) {
        for (char& c : name) c = static_cast<char>(g_ascii_tolower(c));
        for (const Panel& p : panels)
            if (name == p.desktop && has_program(p.argv[0])) return p.argv;
    }
    return std::nullopt;
}

Status set_process_app_id(const std::string& id) {
    // Refused before anything changes, so the earlier program name and id stay in place.
    if (id.empty()) return Error{static_cast<long>(0x80070057), "The parameter is incorrect. (0x80070057)"};
    g_set_prgname(id.c_str());
    std::lock_guard lock(rec().mu);
    rec().process_app_id = id;
    return {};
}

const char* property_name(WindowProperty key) {
    switch (key) {
        case WindowProperty::RelaunchCommand: return "System.AppUserModel.RelaunchCommand";
        case WindowProperty::RelaunchDisplayName: return "System.AppUserModel.RelaunchDisplayNameResource";
        case WindowProperty::RelaunchIcon: return "System.AppUserModel.RelaunchIconResource";
        case WindowProperty::AppUserModelId: return "System.AppUserModel.ID";
    }
    // Reached only by a value outside the enumerators; with no default case, compilers can warn
    // when a new enumerator is not handled above.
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

Status WindowPropertyStore::set(WindowProperty key, const std::string& value) {
    std::lock_guard lock(rec().mu);
    // An unset fail_property equals no key, so nothing is refused by default. A refused set leaves
    // both windows and writes as they were.
    if (rec().fail_property == key) return denied();
    rec().windows[window_][key] = value;
    rec().writes.push_back({window_, key, value});
    return {};
}

// Values are already visible through recorded::window() after set(); this adds to the window's
// count and moves no data. A refused commit is not counted.
Status WindowPropertyStore::commit() {
    std::lock_guard lock(rec().mu);
    if (rec().fail_commit) return denied();
    ++rec().commits[window_];
    return {};
}

Result<std::unique_ptr<WindowPropertyStore>> open_window_store(const std::string& window) {
    {
        // The inner block releases the lock before the store is made: its constructor takes the
        // same mutex, which is not recursive, and would deadlock.
        std::lock_guard lock(rec().mu);
        if (rec().fail_store) return denied();
    }
    return std::make_unique<WindowPropertyStore>(window);
}

namespace recorded {

std::string process_app_id() {
    std::lock_guard lock(rec().mu);
    return rec().process_app_id;
}

std::map<WindowProperty, std::string> window(const std::string& label) {
    std::lock_guard lock(rec().mu);
    // find() is used because operator[] would add an entry for an unknown label; such a label
    // gives an empty map.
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

// open_stores is left alone: it follows live objects, and zeroing it while a store is open would
// make that store's destructor wrap the count below zero.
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

// One property at a time can be made to fail; std::nullopt lets all of them through again.
void fail_property(std::optional<WindowProperty> key) {
    std::lock_guard lock(rec().mu);
    rec().fail_property = key;
}

// Stays in force for every window until switched off or reset() is called.
void fail_commit(bool on) {
    std::lock_guard lock(rec().mu);
    rec().fail_commit = on;
}

}  // namespace recorded

}  // namespace kova::shell
