#pragma once
// The set of extensions the open check admits, made once from the file-type table's JSON text.
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

#include "outcome.hpp"
#include "text.hpp"

namespace kova::native {

// The program's file-type table (54 rows) as JSON text.
extern const std::string_view kDefaultFileTypeTable;

// The `ext` of every object row that has a string `ext`, A to Z lower-cased; a text that is not one JSON
// array gives the empty set.
std::unordered_set<std::string> parse_supported_extensions(std::string_view table);

class SupportedExtensions {
public:
    explicit SupportedExtensions(std::string table) : table_(std::move(table)) {}
    const std::unordered_set<std::string>& get() const;  // built at the first call

private:
    std::string table_;
    mutable std::once_flag once_;
    mutable std::unordered_set<std::string> set_;
};

}  // namespace kova::native
