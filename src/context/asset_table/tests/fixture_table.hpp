#pragma once
// The table generated at build time from tests/fixture/, and the fixture files themselves.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "asset_table/table_data.hpp"

namespace kova::assets::generated {
const TableData& fixture();
}

namespace kova::test {

// Key -> file bytes, for every file of the fixture tree.
inline std::map<std::string, std::string> fixture_files() {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(FIXTURE_DIR)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        out["/" + e.path().lexically_relative(FIXTURE_DIR).generic_string()] =
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return out;
}

inline std::string text(const std::optional<std::vector<uint8_t>>& bytes) { return bytes ? std::string(bytes->begin(), bytes->end()) : "<nothing>"; }

// Known answers for the fixture pages' structured-data blocks (openssl dgst -sha256 -binary | base64).
inline const std::string kIndexOwn = "'sha256-2MllCTuRjSCDRfU+T46ocBniEtmReQvZS/zf6VDf2Mw='";
inline const std::string kWriterOwn = "'sha256-Im8RnENFfa56v20barsoOTsaxgZmQbWZWCxfVbEpPHM='";
inline const std::string kStudio = "/v/90211331e7/editors/md/studio/index.html";

}  // namespace kova::test
