/*
 * Stands in for the file dialogs and the desktop shell, so tests can fix the answers and then
 * compare the arguments that arrived. Open and save requests go through one function that stores
 * the request before it works out an answer. The shell double succeeds until one of its failure
 * fields is set. Each class guards its lists with its own mutex inside its methods; the dialog
 * list is handed out as a locked copy, while the shell's public fields are read and written
 * directly, with no lock.
 */
#pragma once
// Doubles for the dialogs and the desktop shell: they answer as told and record what they were asked.
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "desktop/file_dialogs.hpp"
#include "desktop/system_shell.hpp"

namespace kova::native::test {

class ScriptedDialogs final : public FileDialogs {
public:
    using Answer = std::function<std::optional<std::string>(const DialogRequest&)>;
    struct Shown {
        bool save;
        DialogRequest request;
    };

    std::optional<std::string> open_file(fw::App&, const DialogRequest& request) override { return show(false, request); }
    std::optional<std::string> save_file(fw::App&, const DialogRequest& request) override { return show(true, request); }

    void answer(std::optional<std::string> path) {
        std::lock_guard lock(mu_);
        answer_ = [path](const DialogRequest&) { return path; };
    }
    std::vector<Shown> shown() {
        std::lock_guard lock(mu_);
        return shown_;
    }

private:
    // Copies the answer under the lock and runs it after the lock is gone, so an answer that calls
    // back into this object does not deadlock on mu_. With no answer set the result is nullopt.
    std::optional<std::string> show(bool save, const DialogRequest& request) {
        Answer answer;
        {
            std::lock_guard lock(mu_);
            shown_.push_back({save, request});
            answer = answer_;
        }
        return answer ? answer(request) : std::nullopt;
    }
    std::mutex mu_;
    Answer answer_;
    std::vector<Shown> shown_;
};

class RecordingShell final : public SystemShell {
public:
    Status show_item(const std::string& path) override {
        std::lock_guard lock(mu_);
        // Throws before anything is recorded, so shown keeps its old content. The two failure
        // fields act after the push, so a call that fails through them is still listed.
        if (throws) throw std::runtime_error("shell broke");
        shown.push_back(path);
        if (show_fails) return fail(*show_fails);
        return {};
    }
    Status launch(const std::vector<std::string>& argv) override {
        std::lock_guard lock(mu_);
        launched.push_back(argv);
        if (launch_fails) return Error{*launch_fails, std::strerror(*launch_fails)};
        return {};
    }
    // Clears the records only. The failure fields stay set, so one setting can serve a whole table
    // of cases.
    void reset() {
        std::lock_guard lock(mu_);
        shown.clear();
        launched.clear();
    }

    // Set before the calls.
    std::optional<std::string> show_fails;
    // An errno value; launch returns it as the code together with its strerror text.
    std::optional<int> launch_fails;
    bool throws = false;
    // Read after the calls.
    std::vector<std::string> shown;
    std::vector<std::vector<std::string>> launched;

private:
    std::mutex mu_;
};

}  // namespace kova::native::test
