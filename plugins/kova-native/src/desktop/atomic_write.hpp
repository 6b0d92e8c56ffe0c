#pragma once
// Replacing a file by a copy of another without a moment in which the target is partly written: the copy
// goes to ".~<name>.kova-saving" beside the target and is then renamed over it.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace kova::native {

// One lock per target, so that two writes to one target never share the temporary file.
class TargetLocks {
public:
    // Blocks until the target's lock is free; the lock is held while the handle lives.
    std::shared_ptr<void> hold(const std::string& key);

private:
    std::mutex mu_;
    std::unordered_map<std::string, std::weak_ptr<std::mutex>> locks_;
};

struct WriteFailure {
    enum class Stage {
        NoFolder,  // the target has no parent folder
        Create,    // the temporary file could not be created
        Copy,      // reading the source or writing the temporary file failed
        Replace,   // the target could not be replaced
    } stage;
    int code;  // errno
};

// The temporary file beside the target; none when the target has no parent folder.
std::optional<std::string> temporary_path_for(const std::string& target);

// Copies `source` to the temporary file, gives it the target's permission bits (a new target gets the
// bits a newly created file would), flushes it and renames it over `target`. A target without any write
// permission bit counts as read-only and is not replaced. The temporary file never outlives a failure.
// A link or a foreign file at the temporary name is never written through; a file or link of our own
// there is taken for one left by an earlier attempt and removed.
// After the rename the folder is flushed too, so that a power loss cannot take the new name back.
std::optional<WriteFailure> replace_file(const std::string& source, const std::string& target, TargetLocks& locks);

// Removes a temporary file that a killed save left beside `target`, unless a save to it is running now.
// Only a file or link of our own is removed, as replace_file would.
void remove_left_over(const std::string& target, TargetLocks& locks);

// Where a write to `target` goes: the file a symbolic link names (the link stays a link), else the
// target itself. None for a link that leads nowhere.
std::optional<std::string> write_destination(const std::string& target);

}  // namespace kova::native
