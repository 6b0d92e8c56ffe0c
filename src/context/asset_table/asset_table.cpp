#include "asset_table/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace kova {

std::optional<fw::Bytes> decode_stream(std::span<const uint8_t> stream) {
    std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
    if (!decoder) return std::nullopt;
    fw::Bytes out;
    out.reserve(stream.size());
    size_t avail_in = stream.size();
    const uint8_t* next_in = stream.data();
    for (;;) {
        // The decoder writes into its own ring buffer; each stretch is copied out once, straight into place.
        size_t avail_out = 0;
        BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, nullptr, nullptr);
        while (BrotliDecoderHasMoreOutput(decoder.get())) {
            size_t n = 0;
            const uint8_t* chunk = BrotliDecoderTakeOutput(decoder.get(), &n);
            if (out.size() + n > out.capacity()) {
                // Guess the whole length from the share of the stream read so far; growing in small steps
                // would copy the large modules several times.
                size_t need = out.size() + n;
                size_t consumed = stream.size() - avail_in;
                double guess = consumed ? static_cast<double>(need) * static_cast<double>(stream.size()) / static_cast<double>(consumed) * 1.0625 : 0;
                out.reserve(std::max({need, out.capacity() + out.capacity() / 2, static_cast<size_t>(guess)}));
            }
            out.insert(out.end(), chunk, chunk + n);
        }
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
        if (result == BROTLI_DECODER_RESULT_SUCCESS && avail_in == 0) return out;
        // An error, a stream cut short (more input wanted, none left) or bytes after the stream's end.
        return std::nullopt;
    }
}

std::optional<fw::Bytes> AssetTable::get(std::string_view key) const {
    const assets::StoredEntry* entry = assets::find_entry(data_, key);
    if (!entry || entry->offset > data_.blob.size() || entry->length > data_.blob.size() - entry->offset) return std::nullopt;
    return decode_stream(data_.blob.subspan(entry->offset, entry->length));
}

void AssetTable::iter(const std::function<void(std::string_view, std::span<const uint8_t>)>& fn) const {
    for (const auto& entry : data_.entries) {
        if (entry.offset > data_.blob.size() || entry.length > data_.blob.size() - entry.offset) continue;
        fn(entry.key, data_.blob.subspan(entry.offset, entry.length));
    }
}

std::vector<fw::HashSource> AssetTable::page_csp_sources(std::string_view key) const {
    std::vector<fw::HashSource> out;
    const assets::StoredEntry* entry = assets::find_entry(data_, key);
    size_t own = entry && entry->is_page ? entry->page_count : 0;
    out.reserve(data_.script_hashes.size() + own);
    for (auto text : data_.script_hashes) out.push_back({fw::HashSource::Kind::Script, std::string(text)});
    for (size_t i = 0; i < own && entry->page_first + i < data_.page_sources.size(); ++i)
        out.push_back({fw::HashSource::Kind::Script, std::string(data_.page_sources[entry->page_first + i])});
    return out;
}

}  // namespace kova
