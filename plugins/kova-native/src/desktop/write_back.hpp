#pragma once
// Writing a saved document back over its own file.
#include <optional>
#include <string>

#include "app.hpp"
#include "atomic_write.hpp"
#include "kova/result.hpp"

namespace kova::native {

// Accepted when the user chose that very path before (by key), or when it is an existing local file
// whose canonical path is recorded; else refused with the text a page shows.
Status check_export_target(fw::App& app, const std::string& target);

// What the page is told when the write back fails.
std::string write_back_error_text(const WriteFailure& failure);
// The failure's kind, sent beside the text: "no-folder", "read-only", "disk-full" or "write-failed".
std::string write_back_error_code(const WriteFailure& failure);

}  // namespace kova::native
