/*
 * Turns the page's accept list into dialog filters, shows the open dialog and answers with the
 * chosen path. The choice is recorded before the answer goes out, so the open check already knows
 * the path when the page asks for it. A dismissed dialog and an absent dialog service both answer
 * "cancelled".
 */
#include <vector>

#include "../lib/native.hpp"
#include "../lib/payload.hpp"
#include "../lib/text.hpp"
#include "dialog_owner.hpp"
#include "methods.hpp"
#include "pick_file.hpp"
#include "register_ops.hpp"

namespace kova::native {

std::vector<std::string> extension_filters(std::string_view accept) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t comma = accept.find(',', start);
        std::string_view piece = trim_unicode_space(accept.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        while (!piece.empty() && piece.front() == '.') piece.remove_prefix(1);
        if (!piece.empty() && piece.find_first_of("/*") == std::string_view::npos) out.push_back(ascii_lower(piece));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

Outcome pick_file_method(fw::App& app, const Json& payload) {
    std::string accept = json_str_arg(payload, "accept").value_or("");
    std::vector<std::string> exts;
    // Only neighbours are compared, so "pdf,pdf,doc" shrinks to two entries while "pdf,doc,pdf"
    // keeps three.
    for (auto& ext : extension_filters(accept))
        if (exts.empty() || exts.back() != ext) exts.push_back(std::move(ext));

    DialogRequest request;
    if (!exts.empty()) request.filters.push_back({"문서", std::move(exts)});
    request.filters.push_back({"모든 파일", {"*"}});
    request.owner = dialog_owner(app);

    auto& dialogs = app.state<Native>().dialogs;
    auto picked = dialogs ? dialogs->open_file(app, request) : std::nullopt;
    if (!picked) return plugin_error("cancelled");
    remember_picked_path(app, *picked);
    return Outcome::success(Json{{"uri", lossy_utf8(*picked)}});
}

}  // namespace kova::native
