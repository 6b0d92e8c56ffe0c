#pragma once
// The desktop's file dialogs for the native file bridge: GtkFileChooserNative (which goes through the
// desktop portal where GTK uses one), built and shown on the main loop while the asking thread of the
// blocking pool waits for the answer.
#include <memory>

#include "desktop/file_dialogs.hpp"

namespace kova::dialogs {

// A dialog asked for from the main thread itself answers as failed: that thread must keep the loop running.
std::shared_ptr<native::FileDialogs> make_gtk_file_dialogs();

}  // namespace kova::dialogs
