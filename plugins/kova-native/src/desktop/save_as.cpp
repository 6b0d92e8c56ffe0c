#include <sys/stat.h>

#include "../lib/allowed.hpp"
#include "../lib/native.hpp"
#include "../lib/payload.hpp"
#include "../lib/text.hpp"
#include "dialog_owner.hpp"
#include "fs.hpp"
#include "methods.hpp"
#include "register_ops.hpp"
#include "write_back.hpp"

namespace kova::native {

namespace {

// An existing folder; a network folder only when something the user handed over lies inside it, and
// that is decided before anything touches the share.
std::optional<std::string> start_folder(fw::App& app, const std::string& dir) {
    std::string path = file_uri_to_path(kHostStyle, dir);
    if (is_network_path(kHostStyle, path) && !app.state<Allowed>().is_allowed_folder(path)) return std::nullopt;
    auto st = metadata(path);
    if (!st || !S_ISDIR(st->st_mode)) return std::nullopt;
    return path;
}

Outcome save_as_chosen(fw::App& app, const Json& payload, const std::string& source) {
    const std::string name = json_str_arg(payload, "name").value_or("document");

    DialogRequest request;
    request.file_name = name;
    if (auto dir = json_str_arg(payload, "dir")) request.start_folder = start_folder(app, *dir);
    // Only the text after the last dot counts; it keeps its case except in the filter's name.
    if (size_t dot = name.rfind('.'); dot != std::string::npos) {
        std::string ext = name.substr(dot + 1);
        request.filters.push_back({ascii_upper(ext), {ext}});
    }
    request.owner = dialog_owner(app);

    auto& native = app.state<Native>();
    auto chosen = native.dialogs ? native.dialogs->save_file(app, request) : std::nullopt;
    if (!chosen) return Outcome::failure("cancelled", "cancelled");

    // The user confirmed replacing an existing file in the dialog; it is replaced whole or not at all. A
    // link the user chose is kept, and the file it names replaced.
    const std::string destination = write_destination(*chosen).value_or(*chosen);
    if (auto failed = replace_file(source, destination, native.write_locks))
        return Outcome::failure(os_error_text(failed->code), write_back_error_code(*failed));
    chosen = destination;
    auto canonical = canonicalize(*chosen);
    if (!canonical) return plugin_error(canonical.error().message);
    app.state<Allowed>().allow_path(*canonical);
    auto last = last_name(kHostStyle, *canonical);
    return Outcome::success(Json{{"name", last ? lossy_utf8(*last) : std::string()}, {"uri", display_path(kHostStyle, *canonical)}});
}

}  // namespace

Outcome save_as_method(fw::App& app, const Json& payload) {
    auto source = json_str_arg(payload, "path");
    if (!source) return Outcome::failure("path 가 없습니다", "bad-request");
    if (holds_nul(*source) || !is_in_app_temp_dir(app, *source))
        return Outcome::failure("앱 임시 폴더 밖의 파일은 저장 원본으로 쓰지 않습니다", "bad-source");
    // Whatever the dialog's answer, the save ends here and its copy is no longer needed.
    Outcome outcome = save_as_chosen(app, payload, *source);
    discard_save_copy(app, *source);
    return outcome;
}

}  // namespace kova::native
