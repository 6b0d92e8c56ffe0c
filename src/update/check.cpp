/*
 * Asks the update server for a newer release, downloads it and leaves it in the pending slot for
 * installation. Requests and the background schedule both enter through run_update_check, whose
 * running flag lets one check through at a time. check_and_download moves the status record along
 * as it works, and its failures are written to that record by run_update_check.
 */
#include "check.hpp"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "upd.hpp"

namespace kova::update {

namespace {

bool valid_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (!len || i + len > s.size()) return false;
        // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four.
        uint32_t cp = len == 1 ? c : c & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        // Overlong forms decode to a value below the minimum for their length: C0 AF gives 0x2F,
        // under 0x80.
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// Clears `running` however the check ends.
struct RunningFlag {
    fw::App& app;
    ~RunningFlag() {
        upd(app).running.with([](bool& r) { r = false; });
    }
};

Status check_and_download(fw::App& app) {
    Settings settings = read_update_settings(app);
    std::string endpoint = update_endpoint(update_base(), update_channel(settings));
    change_status(app, [](UpdStatus& s) {
        s.phase = "checking";
        s.error.reset();
    });

    auto& factory = app.state<UpdaterFactory>();
    std::unique_ptr<updater::Updater> component = factory.make();
    if (Status set = component->set_endpoint(endpoint); !set.ok()) return set;
    updater::CheckOutcome found = component->check();
    if (!found) return found.error();
    if (!*found) {
        set_phase_latest(app);
        return {};
    }
    const updater::Release& release = **found;

    // A release that is already waiting is not downloaded again. The comparison and the status
    // change happen within one access to the slot, so the update cannot be taken between them.
    bool already = upd(app).pending.with([&](std::optional<Pending>& p) {
        if (!p || p->release.version != release.version) return false;
        set_phase_ready(app);  // pending before status
        return true;
    });
    if (already) return {};

    set_phase_downloading(app, release.version, release.notes);
    ProgressSteps steps;
    updater::DownloadOutcome got = component->download(release, [&](uint64_t n, std::optional<uint64_t> total) {
        if (auto p = steps.add(n, total)) change_status(app, [&](UpdStatus& s) { s.progress = *p; });
    });
    if (!got) return got.error();
    // Stored before the status says "ready", so a reader of that phase can find the update. An
    // older waiting update is replaced only now, so a failed download leaves it in place.
    upd(app).pending.with([&](std::optional<Pending>& p) { p = Pending{release, *got}; });
    change_status(app, [](UpdStatus& s) {
        s.phase = "ready";
        s.progress = 100.0;
        s.checked_at = now_seconds();
    });
    return {};
}

void background_pass(fw::App& app) {
    if (read_update_settings(app).automatic) (void)run_update_check(app);
    // The next pass is set after this check has ended, so a slow check delays the schedule instead
    // of overlapping it. The timer goes on while the setting is off, and switching it on takes
    // effect at the next pass. The callbacks hold app by reference, so it must outlive them.
    app.runtime().after(std::chrono::seconds(kCheckPeriod), [&app] { app.runtime().spawn_blocking([&app] { background_pass(app); }); });
}

}  // namespace

// The comparison is exact, so "Preview" gives "stable".
std::string update_channel(const Settings& settings) { return settings.channel == "preview" ? "preview" : "stable"; }

namespace {
std::mutex base_override_lock;
std::optional<std::string> base_override;
}  // namespace

void set_update_base_override(const char* base) {
    std::lock_guard lock(base_override_lock);
    base_override = base ? std::optional<std::string>(base) : std::nullopt;
}

std::string update_base() {
    std::optional<std::string> over;
    {
        std::lock_guard lock(base_override_lock);
        over = base_override;
    }
    std::string base = over && valid_utf8(*over) ? *over : kBuiltInBase;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

// Adds its own '/', which is why update_base strips trailing ones: "a//" becomes "a" and then
// "a/stable/latest.json".
std::string update_endpoint(const std::string& base, const std::string& channel) { return base + "/" + channel + "/latest.json"; }

uint64_t first_delay(const char* value) {
    if (!value) return kDefaultFirstDelay;
    std::string_view s(value);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return kDefaultFirstDelay;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return kDefaultFirstDelay;
        uint64_t d = uint64_t(c - '0');
        // Tests for overflow before multiplying. 18446744073709551615 still fits, while the same
        // number ending in 6 falls back to the default.
        if (v > (UINT64_MAX - d) / 10) return kDefaultFirstDelay;
        v = v * 10 + d;
    }
    return v;
}

std::optional<double> ProgressSteps::add(uint64_t chunk, std::optional<uint64_t> total) {
    received_ += chunk;
    if (!total) return std::nullopt;
    double p = std::floor(static_cast<double>(received_) / static_cast<double>(*total) * 100.0);
    // The distance is measured from the last report, not the last call. With a total of 1000, 30
    // bytes give 3 and no report, 60 give 6 and a report, and the next one is due at 11.
    if (!(p - last_ >= 5)) return std::nullopt;
    last_ = p;
    return p;
}

Status run_update_check(fw::App& app) {
    // Test and set are one step, so two callers cannot both start. The one that finds a check
    // running gets success, not an error.
    bool busy = upd(app).running.with([](bool& r) {
        if (r) return true;
        r = true;
        return false;
    });
    if (busy) return {};
    Status done;
    {
        RunningFlag flag{app};
        // An exception becomes an ordinary failure, so it reaches the status record and does not
        // escape into the background task.
        try {
            done = check_and_download(app);
        } catch (const std::exception& e) {
            done = fail(e.what());
        }
    }
    if (done.ok()) return done;
    change_status(app, [&](UpdStatus& s) {
        s.phase = "error";
        s.error = done.error().message;
        s.checked_at = now_seconds();
    });
    return done;
}

host::Answer check_update_task(fw::App& app) {
    if (Status done = run_update_check(app); !done.ok()) return host::failure(done.error().message);
    // When another check was already running, this is a snapshot of its progress so far.
    return status_answer(status_snapshot(app));
}

void start_background_updates(fw::App& app) {
    // A delay past any lifetime of the program is as good as never; it must not overflow the timer's clock.
    uint64_t secs = std::min<uint64_t>(first_delay(std::getenv("KOVA_UPDATE_FIRST_SECS")), uint64_t(100) * 365 * 86400);
    app.runtime().after(std::chrono::seconds(secs), [&app] { app.runtime().spawn_blocking([&app] { background_pass(app); }); });
}

}  // namespace kova::update
