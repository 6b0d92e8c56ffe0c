// A real WebKitGTK window loads a page from a generated asset table under the program's page policy; the
// page checks what the policy lets through and reports each result over the command channel.
#include <cstdio>
#include <set>

#include "app.hpp"
#include "asset_table/asset_table.hpp"
#include "page_checks.hpp"

namespace kova::assets::generated {
const TableData& e2e_pages();
}

using namespace kova::fw;

int main() {
    const std::set<std::string> expected = {"hashed-inline-runs", "unhashed-inline-blocked", "fetch-other-origin-refused",
                                            "websocket-loopback-refused", "blob-worker-runs", "policy-on-pages-only"};
    auto backend = kova::e2e::gtk_backend({});
    if (!backend) return 2;
    AppConfig config;
    config.version = "0.2.4";
    config.policy.csp =
        "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:; style-src 'self' 'unsafe-inline'; "
        "img-src 'self' data: blob:; font-src 'self' data: blob:; connect-src 'self' ipc: http://ipc.localhost data: blob:; "
        "media-src 'self' data: blob:; frame-src 'self' blob:; object-src 'none'; base-uri 'self'; form-action 'none'; "
        "frame-ancestors 'self'";
    config.policy.exempt = {"style-src"};

    kova::e2e::Checklist checks("[e2e]", expected);
    AppBuilder builder(std::move(backend));
    builder.config(config).assets(std::make_unique<kova::AssetTable>(kova::assets::generated::e2e_pages()));
    builder.invoke_handler([&checks](App& app, Invoke& inv) { return checks.take(app, inv); });
    builder.setup([](App& app) { kova::e2e::open_main_window(app, "[e2e]", {}); });
    return kova::e2e::run(builder);
}
