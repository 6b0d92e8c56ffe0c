#pragma once
// The front end compiled into the program: one brotli stream per distinct file, keyed by path, with the
// script-hash tables that the page policy is made from. Immutable; shared by all threads without a lock.
#include <optional>
#include <span>

#include "asset_table/table_data.hpp"
#include "assets.hpp"

namespace kova {

class AssetTable final : public fw::AssetProvider {
public:
    explicit AssetTable(const assets::TableData& data) : data_(data) {}

    // The whole file, or nothing for a key that is not stored byte for byte or a stream that does not decode.
    std::optional<fw::Bytes> get(std::string_view key) const override;
    // Every key with its stored (still compressed) stream, in the table's order.
    void iter(const std::function<void(std::string_view key, std::span<const uint8_t> stored)>& fn) const override;
    // All script hashes, then the page's own when the key is a page of the table.
    std::vector<fw::HashSource> page_csp_sources(std::string_view key) const override;

    const assets::TableData& data() const { return data_; }

private:
    assets::TableData data_;  // views of constant data; cheap to copy
};

// Decodes one complete brotli stream into a buffer that starts at the stream's length and grows; nothing
// when the stream is damaged, cut short or followed by stray bytes.
std::optional<fw::Bytes> decode_stream(std::span<const uint8_t> stream);

}  // namespace kova
