/*
 * Lists the regular files below a folder as request keys, sorted by key so that the order does not
 * depend on the file system. A name that is not valid UTF-8 or holds a backslash stops the listing
 * with an exception.
 */
#include "tree.hpp"

#include <algorithm>
#include <stdexcept>

namespace kova::assetgen {

bool is_utf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = text[i];
        // The lead byte gives the length; 0 marks a stray continuation byte or an invalid lead.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > text.size()) return false;
        // Keeps the payload bits of the lead byte. For 0xC3 0xA9 that is 3, and the loop then
        // makes 0xE9.
        uint32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
        for (size_t k = 1; k < len; ++k) {
            unsigned char t = text[i + k];
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        static const uint32_t min_for[] = {0, 0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms, such as 0xC0 0x80 for 0, as well as surrogates and values past
        // the Unicode range.
        if (cp < min_for[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

std::vector<SourceFile> list_tree(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    if (!fs::is_directory(root)) throw std::runtime_error("not a folder: " + root.string());
    std::vector<SourceFile> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_regular_file()) continue;
        std::string rel = it->path().lexically_relative(root).generic_string();
        if (!is_utf8(rel) || rel.find('\\') != std::string::npos)
            throw std::runtime_error("no request can reach this file name: " + it->path().string());
        files.push_back({"/" + rel, it->path()});
    }
    std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.key < b.key; });
    return files;
}

}  // namespace kova::assetgen
