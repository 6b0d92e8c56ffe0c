/*
 * Supplies the compiled-in settings and the values derived from them. make_configuration sets some
 * fields and leaves the others at their declared defaults; make_package_info then takes the name
 * and version from that result, so each is written once. Compilation stops unless the build
 * defines KOVA_UPDATER_PUBKEY.
 */
#include "configuration.hpp"

#include <stdexcept>

#ifndef KOVA_UPDATER_PUBKEY
#error "KOVA_UPDATER_PUBKEY must name the minisign public key of the update signatures"
#endif

namespace kova::context {

namespace {
// The command channel's HTTP form is http://ipc.localhost; our pages reach it through ipc:.
constexpr const char* kPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:; "
    "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data: blob:; "
    "connect-src 'self' ipc: http://ipc.localhost data: blob:; media-src 'self' data: blob:; "
    "frame-src 'self' blob:; object-src 'none'; base-uri 'self'; form-action 'none'; "
    "frame-ancestors 'self'";
}  // namespace

AppConfiguration make_configuration() {
    AppConfiguration c;
    c.product_name = "KOVA Suite";
    c.version = "0.2.4";
    c.identifier = "com.veltrima.suite";
    c.csp = kPolicy;
    // Keeps hashes and nonces out of style-src, where they would make browsers ignore its
    // 'unsafe-inline'.
    c.csp_exempt = {"style-src"};
    c.frontend_dist = "../web";
    c.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
    // No endpoints: the host hands the updater its address at each check.
    c.plugins["updater"] = Json{{"pubkey", KOVA_UPDATER_PUBKEY}, {"windows", {{"installMode", "passive"}}}};
    return c;
}

AppPackageInfo make_package_info(const AppConfiguration& configuration) {
    auto version = semver::parse(configuration.version);
    // The exception also leaves build_app_context, so no context exists with an unparsed version.
    if (!version) throw std::runtime_error("the configured version is not a semantic version: " + configuration.version);
    AppPackageInfo info;
    info.name = configuration.product_name;
    info.version = std::move(*version);
    info.authors = "VELTRIMA Co., Ltd.";
    info.description = "KOVA Suite 모바일 앱 — 0단계 기술 검증";
    info.package_name = "kova-suite-app";
    return info;
}

// Values are matched to the fields of DerivedNames by position, so their order must agree. An
// identifier "a.b" gives "a.b", "a.b-sim", "a.b-sic" and "a.b-siw".
DerivedNames derived_names(const std::string& identifier) {
    return {identifier, identifier + "-sim", identifier + "-sic", identifier + "-siw"};
}

}  // namespace kova::context
