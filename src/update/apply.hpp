#pragma once
// Installing a downloaded update: on request (`update_apply`) or handed over when the program exits.
#include "app.hpp"
#include "dispatcher.hpp"

namespace kova::update {

inline constexpr const char* kNothingWaiting = "받아 둔 새 판이 없습니다";

// The body of `update_apply`: "dirty" while a window has unsaved changes; otherwise takes the waiting
// update, verifies it again and installs it (the process ends there).
host::Answer apply_update_task(fw::App& app);

// The run-event handler: at the loop's exit, with `auto` on in "update.json", writes the waiting
// installer into a fresh private temporary folder and starts it with "/P" "/UPDATE", without waiting.
void on_run_event(fw::App& app, fw::RunEvent& event);

}  // namespace kova::update
