#pragma once
// Brotli streams for the table: every content compressed (even when it grows), each stream declaring the
// same window, the work spread over threads and remembered between builds by content digest.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kova::assetgen {

using Bytes = std::vector<uint8_t>;

struct CompressOptions {
    int quality = 11;
    int window_bits = 22;
    unsigned jobs = 0;  // 0: one per processor
    std::filesystem::path cache_dir;  // empty: no cache
};

struct CompressStats {
    size_t fresh = 0;
    size_t cached = 0;
};

// One complete stream of data. Uses the streaming encoder: the one-shot call falls back to a stored stream
// with a 10-bit window header when the data does not shrink.
Bytes brotli_compress(std::span<const uint8_t> data, int quality, int window_bits);
// The window size a stream declares in its header, in bits; -1 when the header is unreadable.
int stream_window_bits(std::span<const uint8_t> stream);
// True when the stream decodes to exactly `expected`, with nothing left over.
bool decodes_to(std::span<const uint8_t> stream, std::span<const uint8_t> expected);

// One stream per input, in input order. `digests` (hex SHA-256 of each input) key the cache; every stream,
// cached or fresh, is checked to decode back to its input. Cache files that this call did not use are
// removed, so the cache holds one build's streams.
std::vector<Bytes> compress_all(const std::vector<std::span<const uint8_t>>& inputs, const std::vector<std::string>& digests,
                                const CompressOptions& options, CompressStats* stats = nullptr);

}  // namespace kova::assetgen
