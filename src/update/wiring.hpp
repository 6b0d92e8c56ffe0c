#pragma once
// How the updater joins the program: the command bodies, the component made from the context's
// settings, the set-up step and the exit hand-over.
#include "app.hpp"
#include "dispatcher.hpp"
#include "startup.hpp"

namespace kova::update {

// Fills update_status, update_check, update_apply and update_settings.
void fill_update_bodies(host::AppBodies& bodies);

// Start-up: registers the updater component made from the context's updater settings ("pubkey") and
// the running version.
void install_updater(fw::AppBuilder& builder, const host::HostContext& context);

// Set-up: reads the settings, creates and sends the first status, starts the background checks.
void start_updates(fw::App& app);

}  // namespace kova::update
