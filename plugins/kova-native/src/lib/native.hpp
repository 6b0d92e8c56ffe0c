#pragma once
// The plugin's own state slot and the services it is built with.
#include <memory>
#include <string>
#include <unordered_set>

#include "guarded.hpp"

#include "../desktop/atomic_write.hpp"
#include "../desktop/file_dialogs.hpp"
#include "../desktop/system_shell.hpp"
#include "file_types.hpp"
#include "path_forms.hpp"

namespace kova::native {

// The forms of the paths the program itself handles.
inline constexpr PathStyle kHostStyle = PathStyle::Posix;

struct NativeOptions {
    // JSON text of the file-type table; the open check admits its extensions.
    std::string file_type_table{kDefaultFileTypeTable};
    // None: every dialog counts as failed and answers "cancelled".
    std::shared_ptr<FileDialogs> dialogs;
    // None: the desktop's own (session bus and posix_spawn).
    std::shared_ptr<SystemShell> shell;
};

// Looked up by every command's blocking step; holds what the plugin was built with.
struct Native {
    explicit Native(NativeOptions options)
        : extensions(std::move(options.file_type_table)),
          dialogs(std::move(options.dialogs)),
          shell(options.shell ? std::move(options.shell) : make_system_shell()) {}
    SupportedExtensions extensions;
    std::shared_ptr<FileDialogs> dialogs;
    std::shared_ptr<SystemShell> shell;
    TargetLocks write_locks;  // writes back and saves-as to one target run one after the other
    // Key forms of the documents on this user's recent list as it stood at start, before any page ran:
    // the open check admits them as handed over.
    fw::Guarded<std::unordered_set<std::string>> recent;
};

}  // namespace kova::native
