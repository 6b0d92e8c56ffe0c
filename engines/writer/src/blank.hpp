// The package a new document starts from.
#pragma once

#include <vector>

#include "zip_port.hpp"

namespace kova::writer {

std::vector<ZipEntry> blank_package();

}  // namespace kova::writer
