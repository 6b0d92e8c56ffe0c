#include "write_back.hpp"

#include <cerrno>

#include "../lib/allowed.hpp"
#include "../lib/native.hpp"
#include "../lib/payload.hpp"
#include "../lib/text.hpp"
#include "fs.hpp"
#include "methods.hpp"
#include "register_ops.hpp"

namespace kova::native {

namespace {
// On Linux the folder, not the file, decides whether a file may be replaced; a read-only folder or file
// system refuses the temporary file beside the target, which is where the refusal shows.
bool permission_denied(int code) { return code == EACCES || code == EPERM || code == EROFS; }
}  // namespace

std::optional<std::string> check_export_target(fw::App& app, const std::string& target) {
    auto& allowed = app.state<Allowed>();
    if (allowed.is_allowed_key(target)) return std::nullopt;
    if (!is_network_path(kHostStyle, target)) {
        if (auto canonical = canonicalize(target); canonical && allowed.is_allowed_path(*canonical)) return std::nullopt;
    }
    return "이 위치에는 저장할 수 없습니다: " + lossy_utf8(target);
}

std::string write_back_error_text(const WriteFailure& failure) {
    using Stage = WriteFailure::Stage;
    switch (failure.stage) {
        case Stage::NoFolder:
            return "저장할 폴더가 없습니다";
        case Stage::Create:
            if (permission_denied(failure.code)) return "다른 프로그램이 파일을 쓰고 있거나 읽기 전용입니다";
            return "임시 파일을 쓰지 못했습니다: " + os_error_text(failure.code);
        case Stage::Copy:
            return "임시 파일을 쓰지 못했습니다: " + os_error_text(failure.code);
        case Stage::Replace:
            if (permission_denied(failure.code)) return "다른 프로그램이 파일을 쓰고 있거나 읽기 전용입니다";
            return os_error_text(failure.code);
    }
    return os_error_text(failure.code);
}

Outcome export_to_uri_method(fw::App& app, const Json& payload) {
    auto uri = json_str_arg(payload, "uri");
    if (!uri) return plugin_error("uri 가 없습니다");
    auto source = json_str_arg(payload, "path");
    if (!source) return plugin_error("path 가 없습니다");
    const std::string target = file_uri_to_path(kHostStyle, *uri);
    // The source is checked before the target is looked at.
    if (!is_in_app_temp_dir(app, *source)) return plugin_error("앱 임시 폴더 밖의 파일은 저장 원본으로 쓰지 않습니다");
    if (auto refused = check_export_target(app, target)) return plugin_error(*refused);
    if (auto failed = replace_file(*source, target, app.state<Native>().write_locks))
        return plugin_error(write_back_error_text(*failed));
    if (auto canonical = canonicalize(target)) app.state<Allowed>().allow_path(std::move(*canonical));
    return Outcome::success(Json::object());
}

}  // namespace kova::native
