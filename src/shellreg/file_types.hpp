#pragma once
// The compiled-in table of the document types the program opens, read two ways: strictly into rows for
// the shell registration, and leniently into the list of extensions the pages ask for.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kova::shellreg {

struct Assoc {
    std::string ext;
    std::string product;
    bool other = false;  // offered for opening but not claimed among the default-app capabilities
};

// The JSON text, exactly as compiled in (one text, shared with the native plugin).
std::string_view file_type_table();

// Every row must be an object whose `ext` and `product` are strings and `other` a boolean, each given
// once; other members are passed over. Any fault, trailing text included, gives the empty list.
std::vector<Assoc> parse_file_type_table(std::string_view text);
std::vector<Assoc> parse_file_type_table();

// The `ext` of every element that has a string `ext`, as written and in table order; [] when the text
// is not one JSON array.
nlohmann::json list_assoc_exts(std::string_view text);
nlohmann::json list_assoc_exts();

}  // namespace kova::shellreg
