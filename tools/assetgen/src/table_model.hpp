#pragma once
// Everything the generated table holds, worked out from the served tree.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "compress.hpp"
#include "perfect_hash.hpp"

namespace kova::assetgen {

struct TableModel {
    std::vector<std::string> keys;         // ascending; the table's iteration order
    std::vector<uint32_t> stream_of;       // per key: index into streams
    std::vector<Bytes> streams;            // one per distinct content, in order of first use
    std::vector<std::string> script_hashes;                        // every ".js" key's source, ascending, duplicates kept
    std::map<std::string, std::vector<std::string>> page_hashes;   // every ".html" key, its inline scripts' sources
    PerfectHash map;
    uint64_t plain_bytes = 0;  // all keys decompressed
    CompressStats stats;
};

TableModel build_table(const std::filesystem::path& tree, const CompressOptions& options);

}  // namespace kova::assetgen
