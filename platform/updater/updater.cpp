/*
 * Takes an update from the manifest to a started installer. check() offers a release only when its
 * version has higher precedence than the running one, download() collects the installer in memory
 * and hands it out only once verify() accepts it, and install() writes and starts the bytes it is
 * given without verifying them again, so they must come from download() or have passed verify().
 * set_endpoint() has to succeed before check() can work. The steps share no state but the settings
 * in parts_ and the endpoint.
 */
#include "updater.hpp"

#include <curl/curl.h>
#include <unistd.h>

#include <cstdio>

#include "handover.hpp"
#include "minisign.hpp"

namespace kova::updater {

namespace {

// 4 * 1,048,576 = 4,194,304 bytes; a body of exactly this size still passes, one byte more stops
// the transfer.
constexpr uint64_t kMaxManifest = 4u << 20;

bool has_scheme(const std::string& url) {
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
    for (size_t i = 1; i < colon; ++i) {
        char c = url[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// The value of `name:` among the trusted comment's fields (apart by blanks or tabs); nothing when absent.
std::optional<std::string> comment_field(const std::string& comment, std::string_view name) {
    size_t i = 0;
    while (i < comment.size()) {
        while (i < comment.size() && (comment[i] == ' ' || comment[i] == '\t')) ++i;
        size_t end = comment.find_first_of(" \t", i);
        std::string_view field(comment.data() + i, (end == std::string::npos ? comment.size() : end) - i);
        // The size test keeps field[name.size()] in range, and the colon test keeps `version` from
        // matching a field such as "versions:2".
        if (field.size() > name.size() && field.substr(0, name.size()) == name && field[name.size()] == ':')
            return std::string(field.substr(name.size() + 1));
        if (end == std::string::npos) break;
        i = end;
    }
    return std::nullopt;
}

// The last segment of the installer's address, without query or fragment.
std::string file_name_of(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    return path.substr(path.rfind('/') + 1);
}

}  // namespace

Status release_fault(const Release& release, const std::string& trusted_comment, const std::string& current) {
    // The signature covers the trusted comment, so it, not the manifest, says which release the bytes are:
    // an old signed installer announced under a new version is refused.
    if (comment_field(trusted_comment, "version") != release.version) return fail(kVersionMismatch);
    // An absent field is nullopt, which equals no string, so a trusted comment lacking either
    // field is refused as a mismatch.
    if (comment_field(trusted_comment, "file") != file_name_of(release.url)) return fail(kFileMismatch);
    auto announced = semver::parse(release.version);
    auto running = semver::parse(current);
    // Repeats the test of check() because a caller may pass any Release; equal precedence and an
    // unparsable version are refused as well.
    if (!announced || !running || semver::precedence(*announced, *running) != std::strong_ordering::greater)
        return fail(kNotNewer);
    return {};
}

Status endpoint_fault(const std::string& url) {
    if (!has_scheme(url)) return fail(url + ": relative URL without a base");
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
    if (!u) return fail(url + ": out of memory");
    // The flag lets curl parse schemes it does not support, so these reach the https test below
    // and get kInsecureEndpoint instead of a parse error.
    if (CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME); rc != CURLUE_OK)
        return fail(url + ": " + curl_url_strerror(rc));
    char* scheme = nullptr;
    bool https = curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && std::string(scheme) == "https";
    curl_free(scheme);
    if (!https) return fail(kInsecureEndpoint);
    return {};
}

Updater::Updater(const nlohmann::json& settings, std::string current_version) {
    if (settings.is_object())
        if (auto it = settings.find("pubkey"); it != settings.end() && it->is_string()) parts_.pubkey = it->get<std::string>();
    parts_.current = std::move(current_version);
}

Updater::Updater(Parts parts) : parts_(std::move(parts)) {}

Status Updater::set_endpoint(const std::string& url) {
    // A refused address leaves the earlier endpoint in place.
    if (Status fault = endpoint_fault(url); !fault.ok()) return fault.error();
    endpoint_ = url;
    return {};
}

CheckOutcome Updater::check() const {
    if (endpoint_.empty()) return fail("the updater has no endpoint");
    std::string body;
    long status = 0;
    https::HttpHandlers handlers;
    handlers.on_head = [&](long s, std::optional<uint64_t>) {
        status = s;
        // 204 carries no manifest, so its body is declined here; the recorded status later turns
        // it into "no release" rather than an error.
        return s >= 200 && s <= 299 && s != 204;
    };
    handlers.on_chunk = [&](const char* data, size_t n) {
        if (body.size() + n > kMaxManifest) return false;
        body.append(data, n);
        return true;
    };
    handlers.stop_reason = "the release JSON is too large";
    https::HttpResponse res = https::http_get(endpoint_, "application/json", parts_.http, handlers);
    if (!res.ok) return fail(res.error);
    if (status == 0) status = res.status;
    if (status == 204) return std::optional<Release>();
    if (status < 200 || status > 299) return fail(kBadManifestStatus);
    Result<Release> manifest = parse_manifest(body, platform_key());
    if (!manifest) return manifest.error();
    auto current = semver::parse(parts_.current);
    if (!current) return fail("the running version is not a semantic version: " + parts_.current);
    // Equal precedence means no update, not a failure: 1.4.0 running and 1.4.0 announced gives an
    // empty optional.
    if (semver::precedence(*semver::parse(manifest->version), *current) != std::strong_ordering::greater)
        return std::optional<Release>();
    return std::optional<Release>(std::move(*manifest));
}

DownloadOutcome Updater::download(const Release& release, const ChunkProgress& progress) const {
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    long status = 0;
    std::optional<uint64_t> total;
    https::HttpHandlers handlers;
    handlers.on_head = [&](long s, std::optional<uint64_t> length) {
        status = s;
        total = length;
        if (s < 200 || s > 299) return false;
        // A declared length over the limit is refused before any of the body is stored; -1, which
        // no HTTP status uses, marks this case for the checks after the request.
        if (length && *length > parts_.max_download) {
            status = -1;
            return false;
        }
        return true;
    };
    handlers.on_chunk = [&](const char* data, size_t n) {
        // Also covers answers with no declared length or a wrong one; testing before the insert
        // keeps the buffer within the limit and progress from counting a refused piece.
        if (bytes->size() + n > parts_.max_download) return false;
        bytes->insert(bytes->end(), data, data + n);
        if (progress) progress(n, total);
        return true;
    };
    handlers.stop_reason = "the installer is larger than an installer can be";
    https::HttpResponse res = https::http_get(release.url, "application/octet-stream", parts_.http, handlers);
    if (!res.ok) return fail(res.error);
    if (status == 0) status = res.status;
    if (status == -1) return fail(handlers.stop_reason);
    if (status < 200 || status > 299) {
        std::string code = std::to_string(status);
        std::string phrase = https::reason_phrase(status);
        if (!phrase.empty()) code += " " + phrase;
        return fail("Download request failed with status: `" + code + "`");
    }
    if (Status verified = verify(release, *bytes); !verified.ok()) return verified.error();
    return std::shared_ptr<const std::vector<uint8_t>>(std::move(bytes));
}

Status Updater::verify(const Release& release, std::span<const uint8_t> bytes) const {
    auto key = decode_public_key(parts_.pubkey);
    if (!key) return key.error();
    auto sig = decode_signature(release.signature);
    if (!sig) return sig.error();
    // Must come before release_fault(), which relies on the trusted comment being covered by the
    // signature. The qualified name is needed because the member verify hides the free function.
    if (Status verified = updater::verify(*key, *sig, bytes); !verified.ok()) return verified;
    return release_fault(release, sig->trusted_comment, parts_.current);
}

Status Updater::install(const Release& release, std::span<const uint8_t> bytes) const {
    Result<std::string> file = write_installer(parts_.temp_root.empty() ? system_temp_dir() : parts_.temp_root, release.version, bytes);
    if (!file) return file.error();
    if (Status started = start_detached(*file, kInstallerArgs); !started.ok()) return started;
    // When the hook is set and returns, install() reports success and the process lives on.
    if (parts_.exit_process) {
        parts_.exit_process();
        return {};
    }
    // _exit runs no exit handlers or static destructors and flushes no stdio buffers, so pending
    // output has to be flushed first.
    std::fflush(nullptr);
    ::_exit(0);
}

}  // namespace kova::updater
