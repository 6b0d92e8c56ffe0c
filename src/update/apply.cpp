/*
 * Consumes the update that a check left waiting, either on request or at program exit. Both paths
 * go through take_pending, so one downloaded update is used at most once.
 */
#include "apply.hpp"

#include "handover.hpp"
#include "upd.hpp"
#include "wins.hpp"

namespace kova::update {

namespace {

// Reading and emptying the slot happen in one step, so two callers cannot both get the same
// update.
std::optional<Pending> take_pending(fw::App& app) {
    return upd(app).pending.with([](std::optional<Pending>& p) { return std::exchange(p, std::nullopt); });
}

}  // namespace

host::Answer apply_update_task(fw::App& app) {
    bool dirty = docwin::wins(app).windows.with([](docwin::WindowTable& table) {
        for (const auto& [label, win] : table)
            if (win.dirty) return true;
        return false;
    });
    // Tested before the update is taken, so a "dirty" refusal leaves it waiting for another try.
    if (dirty) return host::failure("dirty");
    std::optional<Pending> pending = take_pending(app);
    if (!pending) return host::failure(kNothingWaiting);
    std::unique_ptr<updater::Updater> component = app.state<UpdaterFactory>().make();
    // The slot is already empty here. If verification or installation fails, a later request finds
    // nothing waiting until a check stores an update again.
    if (Status verified = component->verify(pending->release, *pending->bytes); !verified.ok())
        return host::failure(verified.error().message);
    if (Status installed = component->install(pending->release, *pending->bytes); !installed.ok())
        return host::failure(installed.error().message);
    return host::json_answer(nullptr);  // only a test's updater comes back from a successful install
}

void on_run_event(fw::App& app, fw::RunEvent& event) {
    if (event.kind != fw::RunEventKind::Exit || !app.has_state<Upd>()) return;
    // Read before taking, so with the setting off the slot is left alone.
    if (!read_update_settings(app).automatic) return;
    std::optional<Pending> pending = take_pending(app);
    if (!pending) return;
    // Every failure is silent: the program ends as usual.
    Result<std::string> file = updater::write_installer(updater::system_temp_dir(), pending->release.version, *pending->bytes);
    if (file) (void)updater::start_detached(*file, updater::kInstallerArgs);
}

}  // namespace kova::update
