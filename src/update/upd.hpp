#pragma once
// The updater's shared state `Upd` (status, the downloaded update waiting to be installed, and whether a
// check runs), each part behind its own lock, and the operations that change the status. Every change
// sends the whole record to every window as "kova://update", after the lock is released.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app.hpp"
#include "guarded.hpp"
#include "settings.hpp"
#include "status.hpp"
#include "updater.hpp"

namespace kova::update {

inline constexpr const char* kUpdateEvent = "kova://update";

template <class T>
using Locked = fw::Guarded<T>;

// A verified installer and the release it belongs to; the bytes are shared and never change.
struct Pending {
    updater::Release release;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
};

struct Upd {
    Locked<UpdStatus> status;
    Locked<std::optional<Pending>> pending;  // taken before status where both are held
    Locked<bool> running;
};

// How the program makes its updater component; registered at start-up (tests give their own).
struct UpdaterFactory {
    std::function<std::unique_ptr<updater::Updater>()> make;
};

// The state; a programming error that stops the program before set-up registered it.
Upd& upd(fw::App& app);

UpdStatus status_snapshot(fw::App& app);
void broadcast_status(fw::App& app, const UpdStatus& status);
// Locks the status, lets `change` edit it, copies, unlocks and sends the copy.
void change_status(fw::App& app, const std::function<void(UpdStatus&)>& change);

void set_phase_latest(fw::App& app);
void set_phase_ready(fw::App& app);
void set_phase_downloading(fw::App& app, const std::string& version, const std::optional<std::string>& notes);

// Set-up: registers `Upd` with phase "idle", the running version and the settings, and sends it.
void create_upd(fw::App& app, const Settings& settings);

}  // namespace kova::update
