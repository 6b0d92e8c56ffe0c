#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kova::fw {

struct WindowOptions {
    std::string label;
    std::string page = "index.html";  // path under the application origin
    std::string title;
    int width = 1280, height = 820;   // inner size
    int min_width = 0, min_height = 0;
    bool decorations = false;
    bool center = true;
    bool visible = true;
    // The window's class for the window manager and taskbar grouping (WM_CLASS on X11); empty keeps the
    // program's. Set before the window is realised.
    std::string app_id;
    std::vector<std::string> init_scripts;  // run at document start in the top frame, after the global interface
};

struct RgbaImage {
    std::vector<uint8_t> pixels;  // red, green, blue, alpha; rows top to bottom
    uint32_t width = 0, height = 0;
};

// PageEnded: the process behind the window's page ended (it crashed or was killed); the window stays,
// blank, unless the handler asks for the page to be loaded again.
enum class WindowEventKind { CloseRequested, Destroyed, Focused, Blurred, Loaded, PageEnded };

struct WindowEvent {
    WindowEventKind kind;
    std::string label;
    bool prevent_close = false;  // set by a CloseRequested handler to keep the window open
    // Set by a PageEnded handler: load the page again, with these scripts run once at document start
    // after the window's own, in that load only.
    bool reload = false;
    std::vector<std::string> once_scripts;
};

enum class RunEventKind { Ready, ExitRequested, Exit };

struct RunEvent {
    RunEventKind kind;
    bool prevent_exit = false;  // set by an ExitRequested handler
    int exit_code = 0;
};

}  // namespace kova::fw
