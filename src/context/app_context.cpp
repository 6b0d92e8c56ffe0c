/*
 * Assembles the host's start-up record and translates part of it for the framework. Order matters:
 * the package information and pattern are read from the finished configuration, and the access
 * table is resolved against the manifests. The returned context owns the assets moved into it.
 */
#include "app_context.hpp"

#include "framework_script.hpp"
#include "updater_script.hpp"

namespace kova::context {

AppContext build_app_context(std::unique_ptr<fw::AssetProvider> assets) {
    AppContext context;
    context.configuration = make_configuration();
    context.assets = std::move(assets);
    context.default_window_icon = load_default_window_icon();
    context.package_info = make_package_info(context.configuration);
    context.pattern = context.configuration.pattern;
    context.manifests = make_manifests();
    context.access = std::make_shared<const AccessTable>(resolve_access({app_capability()}, context.manifests));
    if (context.configuration.inject_global_interface) context.global_scripts = {kFrameworkInterfaceScript, kUpdaterScript};
    return context;
}

fw::AppConfig framework_config(const AppContext& context) {
    fw::AppConfig config;
    config.identifier = context.configuration.identifier;
    config.product_name = context.package_info.name;
    config.version = context.package_info.version.text();
    config.policy.csp = context.configuration.csp;
    config.policy.exempt = context.configuration.csp_exempt;
    // Starts at 1 to leave out the framework's own interface script at index 0; an empty list adds
    // nothing.
    for (size_t i = 1; i < context.global_scripts.size(); ++i) config.global_scripts.emplace_back(context.global_scripts[i]);
    return config;
}

}  // namespace kova::context
