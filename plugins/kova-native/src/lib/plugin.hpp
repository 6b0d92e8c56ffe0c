#pragma once
// The plugin "kova-native": registration, exact-name routing of its commands, the command cycle and
// the method dispatch.
#include <memory>
#include <string>

#include "app.hpp"
#include "native.hpp"
#include "outcome.hpp"

namespace kova::native {

std::unique_ptr<fw::Plugin> make_kova_native_plugin(NativeOptions options = {});

// The head of every command's blocking step: routes the method text to its branch; takes the payload over.
Outcome run_desktop_command(fw::App& app, const std::string& method, Json payload);

}  // namespace kova::native
