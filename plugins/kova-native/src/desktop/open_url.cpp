#include <algorithm>
#include <string_view>

#include "../lib/native.hpp"
#include "../lib/payload.hpp"
#include "methods.hpp"
#include "shell.hpp"

namespace kova::native {

namespace {

// Compared byte for byte with the start of the text as given: nothing trimmed, decoded or lower-cased.
constexpr std::string_view kPrefixes[] = {"https://", "http://", "mailto:", "tel:", "ms-settings:defaultapps"};

constexpr const char* kNoDefaultAppsSettings =
    "이 데스크톱에는 기본 앱 설정 화면이 없습니다. [기본 앱]에서 KOVA Suite를 기본 앱으로 정할 수 있습니다";

bool has_control_character(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace

bool openable_url(std::string_view url) {
    if (has_control_character(url)) return false;  // no valid address holds one; the opener is a script
    return std::any_of(std::begin(kPrefixes), std::end(kPrefixes), [&](std::string_view p) { return url.substr(0, p.size()) == p; });
}

Outcome open_url_method(fw::App& app, const Json& payload) {
    auto url = json_str_arg(payload, "url");
    if (!url) return plugin_error("url 이 없습니다");
    if (!openable_url(*url)) return plugin_error("열 수 없는 주소입니다");
    // The default-apps page: this desktop's own settings for them, where it has some.
    if (url->rfind("ms-settings:", 0) == 0) {
        auto settings = shell::default_apps_settings_command();
        if (!settings) return plugin_error(kNoDefaultAppsSettings);
        if (Status started = app.state<Native>().shell->launch(*settings); !started.ok())
            return plugin_error(os_error_text(static_cast<int>(started.error().code)));
        return Outcome::success(Json::object());
    }
    if (Status started = app.state<Native>().shell->launch({"xdg-open", *url}); !started.ok())
        return plugin_error(os_error_text(static_cast<int>(started.error().code)));
    return Outcome::success(Json::object());
}

}  // namespace kova::native
