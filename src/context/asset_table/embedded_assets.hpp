#pragma once
// The asset table compiled from the served front-end tree of this build.
#include <memory>

#include "assets.hpp"

namespace kova {

std::unique_ptr<fw::AssetProvider> embedded_assets();

}  // namespace kova
