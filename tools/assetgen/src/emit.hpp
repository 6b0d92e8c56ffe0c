#pragma once
// Writes a table as a binary blob of its streams and a small C++ index that pulls the blob in with the
// assembler's .incbin, so that tens of megabytes never pass through the C++ compiler.
#include <filesystem>
#include <string>
#include <string_view>

#include "table_model.hpp"

namespace kova::assetgen {

struct EmitResult {
    std::filesystem::path blob;   // <out>/<name>.bin
    std::filesystem::path index;  // <out>/<name>_index.cpp, defines kova::assets::generated::<name>()
    bool blob_written = false;    // false when the file already held exactly these bytes
    bool index_written = false;
};

// `name` must be a C identifier. Files whose content would not change are left untouched, so that an
// unchanged tree recompiles nothing.
EmitResult emit_table(const TableModel& model, const std::filesystem::path& out_dir, const std::string& name);

// A C++ string literal holding exactly these bytes.
std::string cpp_literal(std::string_view bytes);

}  // namespace kova::assetgen
