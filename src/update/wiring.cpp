/*
 * Joins the updater to the host: it fills in the command bodies, registers the factory for the
 * component, and sets up the shared state and the background checks.
 */
#include "wiring.hpp"

#include "apply.hpp"
#include "check.hpp"
#include "upd.hpp"

namespace kova::update {

namespace {

host::Answer settings_body(fw::App& app, bool automatic, std::string channel) {
    Settings settings{automatic, normalise_channel(channel)};
    // The file is written before the status changes, so a failed write leaves the status as it
    // was. Without a path, the choice is kept in memory only.
    if (auto path = update_settings_path(app))
        if (Status written = write_settings_file(*path, settings); !written.ok()) return host::failure(written.error().message);
    change_status(app, [&](UpdStatus& s) {
        s.automatic = settings.automatic;
        s.channel = settings.channel;
    });
    return status_answer(status_snapshot(app));
}

}  // namespace

void fill_update_bodies(host::AppBodies& bodies) {
    bodies.update_status = [](fw::App& app) { return status_answer(status_snapshot(app)); };
    bodies.update_check = check_update_task;
    bodies.update_apply = apply_update_task;
    bodies.update_settings = settings_body;
}

void install_updater(fw::AppBuilder& builder, const host::HostContext& context) {
    // Copies, so the factory holds no reference to the context.
    nlohmann::json settings = context.updater;
    std::string version = context.config.version;
    builder.manage<UpdaterFactory>(UpdaterFactory{[settings, version] { return std::make_unique<updater::Updater>(settings, version); }});
}

void start_updates(fw::App& app) {
    // Must come first: upd() stops the program while the state is unregistered.
    create_upd(app, read_update_settings(app));
    start_background_updates(app);
}

}  // namespace kova::update
