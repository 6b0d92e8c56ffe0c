// A page in a real WebKitGTK window sends a large body with write_temp and reads it back with read_temp,
// through the ipc:// channel, the dispatcher and the store bodies the program uses; then the same file is
// copied with cp. Prints the figures and exits 1 when the channel's throughput is under the goal.
// Usage: kova_stores_bench [MiB] [rounds]   (needs a display: tests/support/with-display.sh)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app.hpp"
#include "dispatcher.hpp"
#include "gtk/gtk_backend.hpp"
#include "lib/kova_native.hpp"
#include "stores.hpp"

extern char** environ;

using namespace kova;
namespace fs = std::filesystem;

namespace {

// A ratio of exactly 0.25 still meets the goal, since the test at the end is >=.
constexpr double kGoal = 0.25;  // of cp's throughput

// Runs rounds + 1 round trips but records only the last `rounds` of them. One byte in every 4096
// is set, to its block number modulo 256: with 50 MiB the last block is 12799, so its byte is 255.
// The read-back check compares the length and that last marker, which keeps checking cheap beside
// the transfer. A thrown error is reported too, so that the run ends at once instead of waiting
// for the alarm.
const char* kPageScript = R"JS(
const mib = Number(window.BENCH_MIB);
const rounds = Number(window.BENCH_ROUNDS);
async function main() {
  const size = mib * 1024 * 1024;
  const body = new Uint8Array(size);
  for (let i = 0; i < size; i += 4096) body[i] = (i >>> 12) & 0xff;
  const write = [], read = [];
  let path = '';
  for (let r = 0; r <= rounds; r++) {  // round 0 warms up
    const t0 = performance.now();
    path = await window.__kovaHost.invoke('write_temp', body, { headers: { 'x-name': 'bench.bin' } });
    const t1 = performance.now();
    const back = new Uint8Array(await window.__kovaHost.invoke('read_temp', { path }));
    const t2 = performance.now();
    if (back.length !== size || back[size - 4096] !== body[size - 4096]) throw 'read back differs';
    if (r > 0) { write.push(t1 - t0); read.push(t2 - t1); }
  }
  await window.__kovaHost.invoke('report', { write, read, path });
}
main().catch((e) => window.__kovaHost.invoke('report', { error: String(e) }));
)JS";

// Works on its own copy, so the caller's order of rounds is kept. An even count gives the upper of
// the two middle values: of 4 samples, the third smallest. No samples give 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Wall time of one `cp source target`, in milliseconds; negative when cp failed.
double time_cp(const std::string& source, const std::string& target) {
    // Each round then creates the file anew instead of overwriting the previous copy.
    fs::remove(target);
    const char* argv[] = {"cp", source.c_str(), target.c_str(), nullptr};
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid;
    // posix_spawnp returns the error number itself, so any non-zero value means that no child
    // exists to wait for. The measured time includes starting cp and waiting for its exit.
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    auto t1 = std::chrono::steady_clock::now();
    // A cp ended by a signal has no exit status, so it is tested for first and counts as failed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int mib = argc > 1 ? std::atoi(argv[1]) : 50;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    // SIGALRM's default action ends the process. The alarm is not cancelled later, so the 300
    // seconds cover the cp rounds as well.
    alarm(300);  // a page that never reports ends the run

    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kova-stores-bench-XXXXXX";
    fs::path dir = ::mkdtemp(tmpl);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    fs::create_directories(dir / "pages");
    std::ofstream(dir / "pages" / "index.html")
        << "<!doctype html><meta charset=utf-8><title>bench</title><script src=bench.js></script>";
    std::ofstream(dir / "pages" / "bench.js") << kPageScript;

    fw::GtkBackendOptions gtk;
    gtk.data_dir = (dir / "webview").string();
    gtk.cache_dir = (dir / "webview" / "cache").string();
    auto backend = fw::make_gtk_backend(gtk);
    if (!backend) {
        std::fprintf(stderr, "no display: %s\n", backend.error().message.c_str());
        return 2;
    }
    // The handler below captures bodies, report and the two sample lists by reference, so they are
    // declared before the builder and outlive the app.
    host::AppBodies bodies;
    stores::add_store_bodies(bodies);
    fw::Json report;
    std::vector<double> in_write, in_read;
    fw::AppBuilder builder(std::move(*backend));
    fw::AppConfig config;
    config.policy.csp = "default-src 'self'; script-src 'self'; connect-src 'self' ipc:";
    builder.config(config).assets(std::make_unique<fw::FolderAssets>((dir / "pages").string()));
    builder.plugin(native::make_kova_native_plugin());
    builder.invoke_handler([&](fw::App& app, fw::Invoke& inv) {
        // The page sends just write_temp, read_temp and report, so whatever is neither report nor
        // write_temp is counted as a read.
        if (inv.request.cmd != "report") {
            // The bodies run to completion here, on the main thread: their own share of each round trip.
            auto t0 = std::chrono::steady_clock::now();
            bool handled = host::handle_app_invoke(app, inv, bodies);
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            (inv.request.cmd == "write_temp" ? in_write : in_read).push_back(ms);
            return handled;
        }
        report = inv.request.body.json;
        inv.responder.resolve(nullptr);
        app.exit(0);
        return true;
    });
    builder.setup([&](fw::App& app) {
        fw::WindowOptions o;
        o.label = "main";
        // bench.js reads both globals in its first lines, so they must be set before it runs.
        o.init_scripts = {"window.BENCH_MIB=" + std::to_string(mib) + ";window.BENCH_ROUNDS=" + std::to_string(rounds) + ";"};
        if (auto created = app.create_window(o); !created.ok()) std::fprintf(stderr, "window: %s\n", created.error().message.c_str());
    });
    auto built = builder.build();
    if (!built) {
        std::fprintf(stderr, "build: %s\n", built.error().message.c_str());
        return 2;
    }
    std::unique_ptr<fw::App> app = std::move(*built);
    app->run({});
    // The app goes away before cp is timed and before the folder holding its webview data is
    // removed.
    app.reset();

    int code = 0;
    // Exit code 2 stands for a run that gave no usable figures, as opposed to 1 for a missed goal.
    if (!report.is_object() || report.contains("error")) {
        std::fprintf(stderr, "page failed: %s\n", report.dump().c_str());
        code = 2;
    } else {
        auto writes = report["write"].get<std::vector<double>>(), reads = report["read"].get<std::vector<double>>();
        std::vector<double> both, cps;
        // Write and read are added per round before taking the median, because medians do not add
        // up: writes 10, 20, 60 with reads 50, 20, 10 give sums 60, 40, 70 and a median of 60,
        // while the separate medians add up to 40.
        for (size_t i = 0; i < writes.size(); ++i) both.push_back(writes[i] + reads[i]);
        const std::string source = report["path"].get<std::string>();
        for (int r = 0; r <= rounds; ++r) {
            double ms = time_cp(source, (dir / "copy.bin").string());
            if (ms < 0) {
                std::fprintf(stderr, "cp failed\n");
                code = 2;
                break;
            }
            if (r > 0) cps.push_back(ms);  // round 0 warms up, as in the page
        }
        if (code == 0) {
            // Both times are for a body of the same size, so the throughput ratio is the inverse
            // of the time ratio: cp at 20 ms against a channel at 50 ms gives 0.40.
            const double channel = median(both), cp = median(cps), ratio = cp / channel;
            std::printf("body %d MiB, %d rounds, medians in ms\n", mib, rounds);
            // The body is counted once although it travels both ways: 50 MiB with a median of 200
            // ms for both prints 250 MiB/s.
            std::printf("  write_temp %.1f  read_temp %.1f  both %.1f  -> %.0f MiB/s\n", median(writes), median(reads),
                        channel, mib / (channel / 1000));
            // Round 0 warmed up.
            if (!in_write.empty()) in_write.erase(in_write.begin());
            if (!in_read.empty()) in_read.erase(in_read.begin());
            std::printf("  of which in the store bodies: write_temp %.1f  read_temp %.1f\n", median(in_write), median(in_read));
            std::printf("  cp         %.1f                          -> %.0f MiB/s\n", cp, mib / (cp / 1000));
            std::printf("  channel / cp throughput %.2f (goal >= %.2f): %s\n", ratio, kGoal, ratio >= kGoal ? "met" : "MISSED");
            code = ratio >= kGoal ? 0 : 1;
        }
    }
    fs::remove_all(dir);
    return code;
}
