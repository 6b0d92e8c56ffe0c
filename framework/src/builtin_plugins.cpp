// The framework's own commands that pages reach through the global interface. Window operations always
// act on the calling window: the label comes from the web view, never from the arguments.
#include "app.hpp"

namespace kova::fw {

namespace {

class WindowPlugin final : public Plugin {
public:
    std::string name() const override { return "window"; }
    bool invoke(App& app, const std::string& command, Invoke& inv) override {
        const std::string label = inv.request.window_label;
        if (command == "close") app.close(label);
        else if (command == "minimize") app.minimize(label);
        else if (command == "toggle_maximize" || command == "internal_toggle_maximize") app.toggle_maximize(label);
        else if (command == "start_dragging") app.start_dragging(label);
        else if (command == "is_maximized") {
            inv.responder.resolve(app.is_maximized(label));
            return true;
        } else if (command == "set_title") {
            Args args(inv);
            auto title = args.text("value");
            if (!title) return true;
            app.set_title(label, *title);
        } else {
            return false;
        }
        inv.responder.resolve(nullptr);
        return true;
    }
};

class EventPlugin final : public Plugin {
public:
    std::string name() const override { return "event"; }
    bool invoke(App&, const std::string& command, Invoke& inv) override {
        // Delivery goes to every page of the target window; the page keeps its own handler table, so the
        // host only acknowledges the subscription.
        if (command == "listen" || command == "unlisten") {
            Args args(inv);
            if (!args.text("event")) return true;
            inv.responder.resolve(nullptr);
            return true;
        }
        return false;
    }
};

class AppInfoPlugin final : public Plugin {
public:
    std::string name() const override { return "app"; }
    bool invoke(App& app, const std::string& command, Invoke& inv) override {
        if (command == "version") inv.responder.resolve(app.config().version);
        else if (command == "name") inv.responder.resolve(app.config().product_name);
        else if (command == "identifier") inv.responder.resolve(app.config().identifier);
        else return false;
        return true;
    }
};

}  // namespace

std::unique_ptr<Plugin> make_window_plugin() { return std::make_unique<WindowPlugin>(); }
std::unique_ptr<Plugin> make_event_plugin() { return std::make_unique<EventPlugin>(); }
std::unique_ptr<Plugin> make_app_plugin() { return std::make_unique<AppInfoPlugin>(); }

}  // namespace kova::fw
