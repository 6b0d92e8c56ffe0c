/*
 * Wraps the generated embedded table in an AssetTable and hands ownership to the caller.
 */
#include "asset_table/embedded_assets.hpp"

#include "asset_table/asset_table.hpp"

namespace kova::assets::generated {
const TableData& embedded();
}

namespace kova {

std::unique_ptr<fw::AssetProvider> embedded_assets() { return std::make_unique<AssetTable>(assets::generated::embedded()); }

}  // namespace kova
