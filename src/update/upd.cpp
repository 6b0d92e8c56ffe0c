#include "upd.hpp"
#include "semver.hpp"

namespace kova::update {

Upd& upd(fw::App& app) { return app.state<Upd>(); }

UpdStatus status_snapshot(fw::App& app) {
    return upd(app).status.with([](UpdStatus& s) { return s; });
}

// Sent as text so that the keys keep their order.
void broadcast_status(fw::App& app, const UpdStatus& status) { app.emit_text(kUpdateEvent, status_text(status)); }

void change_status(fw::App& app, const std::function<void(UpdStatus&)>& change) {
    UpdStatus copy = upd(app).status.with([&](UpdStatus& s) {
        change(s);
        return s;
    });
    broadcast_status(app, copy);
}

void set_phase_latest(fw::App& app) {
    change_status(app, [](UpdStatus& s) {
        s.phase = "latest";
        s.checked_at = now_seconds();
    });
}

void set_phase_ready(fw::App& app) {
    change_status(app, [](UpdStatus& s) { s.phase = "ready"; });
}

void set_phase_downloading(fw::App& app, const std::string& version, const std::optional<std::string>& notes) {
    change_status(app, [&](UpdStatus& s) {
        s.phase = "downloading";
        s.version = version;
        s.notes = notes;
        s.progress = 0.0;
    });
}

void create_upd(fw::App& app, const Settings& settings) {
    app.manage<Upd>();
    std::string current = app.config().version;
    if (auto v = semver::parse(current)) current = v->text();
    change_status(app, [&](UpdStatus& s) {
        s.current = current;
        s.phase = "idle";
        s.automatic = settings.automatic;
        s.channel = settings.channel;
    });
}

}  // namespace kova::update
