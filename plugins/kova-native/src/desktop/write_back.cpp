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
bool disk_full(int code) { return code == ENOSPC || code == EDQUOT || code == EFBIG; }

Outcome refused(const std::string& text, const std::string& code) { return Outcome::failure(text, code); }
}  // namespace

Status check_export_target(fw::App& app, const std::string& target) {
    auto& allowed = app.state<Allowed>();
    if (allowed.is_allowed_key(target)) return {};
    if (!is_network_path(kHostStyle, target)) {
        if (auto canonical = canonicalize(target); canonical && allowed.is_allowed_path(*canonical)) return {};
    }
    return fail("이 위치에는 저장할 수 없습니다: " + lossy_utf8(target));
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

std::string write_back_error_code(const WriteFailure& failure) {
    if (failure.stage == WriteFailure::Stage::NoFolder || failure.code == ENOENT || failure.code == ENOTDIR) return "no-folder";
    if (permission_denied(failure.code)) return "read-only";
    if (disk_full(failure.code)) return "disk-full";
    return "write-failed";
}

Outcome export_to_uri_method(fw::App& app, const Json& payload) {
    auto uri = json_str_arg(payload, "uri");
    if (!uri) return refused("uri 가 없습니다", "bad-request");
    auto source = json_str_arg(payload, "path");
    if (!source) return refused("path 가 없습니다", "bad-request");
    const std::string target = file_uri_to_path(kHostStyle, *uri);
    // The source is checked before the target is looked at.
    if (holds_nul(*source) || !is_in_app_temp_dir(app, *source))
        return refused("앱 임시 폴더 밖의 파일은 저장 원본으로 쓰지 않습니다", "bad-source");
    // "~/.bashrc\0.md" would pass as a Markdown document and overwrite ~/.bashrc.
    if (holds_nul(target)) return refused("이 위치에는 저장할 수 없습니다: " + lossy_utf8(target), "not-allowed");
    if (Status checked = check_export_target(app, target); !checked.ok()) return refused(checked.error().message, "not-allowed");
    // Through a symbolic link the document is the file it names: that file is replaced and the link kept.
    // The link may have been pointed elsewhere since the document was opened; it is followed only to a
    // file the user handed over.
    auto destination = write_destination(target);
    if (destination && *destination != target) {
        auto& allowed = app.state<Allowed>();
        if (!allowed.is_allowed_path(*destination) && !allowed.is_allowed_key(display_path(kHostStyle, *destination)))
            destination.reset();
    }
    if (!destination)
        return refused("링크가 가리키는 파일에는 저장할 수 없습니다: " + lossy_utf8(target), "not-allowed");
    auto& native = app.state<Native>();
    if (auto failed = replace_file(*source, *destination, native.write_locks))
        return refused(write_back_error_text(*failed), write_back_error_code(*failed));
    if (auto canonical = canonicalize(*destination)) app.state<Allowed>().allow_path(std::move(*canonical));
    discard_save_copy(app, *source);
    return Outcome::success(Json::object());
}

}  // namespace kova::native
