/*
 * Reads every file of the tree once and gathers from it the keys, script hashes and distinct
 * contents. Files with equal bytes share one stream, found through their SHA-256 digest, which
 * also names the stream in the compression cache. Compression and the perfect hash come last,
 * because they need the complete lists.
 */
#include "table_model.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <unordered_map>

#include "remote_manifest_check.hpp"
#include "script_hashes.hpp"
#include "tree.hpp"

namespace kova::assetgen {

namespace {

Bytes read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Two lower-case digits per byte, high half first: 0xAF becomes "af".
std::string sha256_hex(const Bytes& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr)) throw std::runtime_error("SHA-256 failed");
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

bool ends_with(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

TableModel build_table(const std::filesystem::path& tree, const CompressOptions& options) {
    TableModel model;
    std::vector<Bytes> contents;
    std::vector<std::string> digests;
    std::unordered_map<std::string, uint32_t> by_digest;
    for (const auto& file : list_tree(tree)) {
        Bytes bytes = read_all(file.path);
        model.plain_bytes += bytes.size();
        std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (file.key == "/kova-remote.json") check_remote_manifest(text);
        if (ends_with(file.key, ".js")) model.script_hashes.push_back(hash_source(text));
        if (ends_with(file.key, ".html")) {
            // Indexing creates the entry even when the page has no inline script, so every page is
            // listed.
            auto& list = model.page_hashes[file.key];
            for (const auto& script : inline_scripts(text)) list.push_back(hash_source(script));
        }
        std::string digest = sha256_hex(bytes);
        // The offered index is the one a new content would get; for a known digest, emplace keeps
        // the old entry. Contents A, B, A give stream_of 0, 1, 0.
        auto [it, added] = by_digest.emplace(digest, static_cast<uint32_t>(contents.size()));
        if (added) {
            contents.push_back(std::move(bytes));
            digests.push_back(digest);
        } else if (contents[it->second] != bytes) {
            throw std::runtime_error("two different files share a SHA-256 digest: " + file.key);
        }
        model.keys.push_back(file.key);
        model.stream_of.push_back(it->second);
    }
    std::sort(model.script_hashes.begin(), model.script_hashes.end());
    // These spans point into contents, which must stay unchanged until compress_all returns.
    std::vector<std::span<const uint8_t>> inputs(contents.begin(), contents.end());
    model.streams = compress_all(inputs, digests, options, &model.stats);
    // The map's slots refer to positions in keys, so keys must not be reordered afterwards.
    model.map = build_perfect_hash(model.keys);
    return model;
}

}  // namespace kova::assetgen
