#pragma once
// Putting a verified installer on disk and starting it. The file goes into a fresh folder that only this
// user can enter (0700, made by mkdtemp) inside the temporary folder and is created with O_EXCL and
// O_NOFOLLOW, so nobody else can plant, swap or redirect it between the write and the start.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kova/result.hpp"

namespace kova::updater {

// $TMPDIR when it is an absolute path, otherwise /tmp.
std::string system_temp_dir();

// "<temp_root>/kova-suite-update-XXXXXX/KOVA-Suite_<version>_setup.exe", executable by its owner only.
// The version must be a semantic version, so the name can hold no separator or "..". The file's path.
Result<std::string> write_installer(const std::string& temp_root, const std::string& version, std::span<const uint8_t> bytes);

// Starts the program with the arguments (no shell, the environment inherited) and does not wait for it.
Status start_detached(const std::string& path, const std::vector<std::string>& args);

// The installer's arguments: a passive install of an update.
inline const std::vector<std::string> kInstallerArgs = {"/P", "/UPDATE"};

}  // namespace kova::updater
