/*
 * Checks how a request path becomes a served asset: path to key, key to candidate files, body and
 * name to content type, and hashes to page policy. The first tests take these steps one at a time
 * with tables of cases, then serve_asset is run over in-memory assets to check them together. The
 * last test reads from the real test folder to check which keys are refused.
 */
#include <gtest/gtest.h>

#include "fake_app.hpp"
#include "page_server.hpp"

using namespace kova::fw;

// Queries for the root and for an empty path both mean the index page; a trailing slash goes, and
// backslashes and doubled slashes become one slash. Ill-formed UTF-8 is replaced and not rejected:
// E2 82 is one cut-off sequence and gives one U+FFFD, while C0 can start nothing, so C0 AF gives
// two. An unfinished escape such as "%2" stays as typed.
TEST(PageServer, RequestPathBecomesKey) {
    struct Case {
        const char* url_path;
        const char* key;
    } cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/writer", "/writer"},
        {"/v/abc/editors/md/studio/", "/v/abc/editors/md/studio"},
        {"/a//b\\c", "/a/b/c"},
        {"/%ED%95%9C.txt", "/\xED\x95\x9C.txt"},
        {"/bad%FF", "/bad\xEF\xBF\xBD"},
        // One U+FFFD for each maximal ill-formed run, as browsers decode.
        {"/a%E2%82b", "/a\xEF\xBF\xBD" "b"},
        {"/%F0%9F%98", "/\xEF\xBF\xBD"},
        {"/%C0%AF", "/\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"/%ED%A0%80", "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"/%E2%82%AC%F4%90%80%80", "/\xE2\x82\xAC\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"/x%2", "/x%2"},
    };
    for (const auto& c : cases) EXPECT_EQ(request_key(requested_path(c.url_path)), c.key) << c.url_path;
    // The exact name comes first and the index page last, so an unknown route still lands on the
    // home page.
    EXPECT_EQ(candidate_keys("/writer"),
              (std::vector<std::string>{"/writer", "/writer.html", "/writer/index.html", "/index.html"}));
}

// A known signature beats the extension, so PNG bytes under "a.js" are image/png, but ".svg" keeps
// its own type whatever the body holds. Otherwise the extension decides without regard to case,
// and a missing or unknown one means text/html. The dot in "v.1/LICENSE" belongs to the folder and
// is no extension.
TEST(PageServer, ContentTypeBySignatureThenRequestedExtension) {
    Bytes wasm = {0x00, 0x61, 0x73, 0x6D, 1, 0, 0, 0};
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0};
    Bytes text = {'h', 'i'};
    struct Case {
        const char* path;
        const Bytes* body;
        const char* type;
    } cases[] = {
        {"core.bin", &wasm, "application/wasm"}, {"a.js", &png, "image/png"},
        {"logo.svg", &png, "image/svg+xml"},     {"a.JS", &text, "text/javascript"},
        {"LOGO.SVG", &png, "image/svg+xml"},     {"v.1/LICENSE", &text, "text/html"},
        {"s.css", &text, "text/css"},            {"i.json", &text, "application/json"},
        {"LICENSE", &text, "text/html"},         {"x.unknown", &text, "text/html"},
        {"f.woff2", &text, "font/woff2"},        {"d.pdf", &text, "application/pdf"},
        {"favicon.ico", &text, "image/vnd.microsoft.icon"},
    };
    for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path, *c.body), c.type) << c.path;
}

// Script hashes are appended to script-src in their given order, after a 'self' that is added when
// absent. The style hash is dropped here because style-src is exempt, and that directive keeps its
// text unchanged.
TEST(PageServer, PolicyAddsScriptHashesAndLeavesExemptDirectives) {
    PagePolicy policy{"default-src 'self'; script-src 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'", {"style-src"}};
    std::vector<HashSource> sources = {{HashSource::Kind::Script, "'sha256-a'"},
                                       {HashSource::Kind::Style, "'sha256-s'"},
                                       {HashSource::Kind::Script, "'sha256-b'"}};
    EXPECT_EQ(build_page_csp(policy, sources),
              "default-src 'self'; script-src 'wasm-unsafe-eval' 'self' 'sha256-a' 'sha256-b'; style-src 'self' 'unsafe-inline'");

    // A 'self' that is already there is not written twice.
    PagePolicy with_self{"script-src 'self'", {}};
    EXPECT_EQ(build_page_csp(with_self, {{HashSource::Kind::Script, "'sha256-a'"}}), "script-src 'self' 'sha256-a'");
    PagePolicy none{"default-src 'self'", {}};
    // Without a script-src to extend, one is added at the end; with no hashes to add, the policy
    // stays as it was.
    EXPECT_EQ(build_page_csp(none, {{HashSource::Kind::Script, "'sha256-a'"}}), "default-src 'self'; script-src 'self' 'sha256-a'");
    EXPECT_EQ(build_page_csp(none, {}), "default-src 'self'");
    // When a directive is repeated, the last one counts.
    PagePolicy repeated{"img-src a; img-src b", {}};
    EXPECT_EQ(build_page_csp(repeated, {}), "img-src b");
}

// The content type follows the requested path while the policy follows the file served.
// "/missing.js" therefore falls back to the index page, is typed as JavaScript and still carries a
// policy. Keys are case-sensitive, so "/Writer" misses "/writer.html" and also ends at the index
// page.
TEST(PageServer, ServesWithFallbacksAndPolicyOnPagesOnly) {
    test::MemoryAssets assets;
    assets.files = {{"/index.html", "home"}, {"/writer.html", "writer"}, {"/d/index.html", "folder"}, {"/a.js", "js"}};
    PagePolicy policy{"script-src 'self'", {}};
    struct Case {
        const char* path;
        const char* key;
        const char* type;
        bool csp;
    } cases[] = {
        {"/", "/index.html", "text/html", true},         {"/writer", "/writer.html", "text/html", true},
        {"/d/", "/d/index.html", "text/html", true},     {"/a.js", "/a.js", "text/javascript", false},
        {"/missing.js", "/index.html", "text/javascript", true}, {"/Writer", "/index.html", "text/html", true},
    };
    for (const auto& c : cases) {
        auto served = serve_asset(assets, policy, c.path);
        ASSERT_TRUE(served) << c.path;
        EXPECT_EQ(served->served_key, c.key) << c.path;
        EXPECT_EQ(served->content_type, c.type) << c.path;
        EXPECT_EQ(served->csp.has_value(), c.csp) << c.path;
        if (c.csp) {
            // MemoryAssets puts the key into its hash token, so for "/writer" this finds
            // 'sha256-/writer.html' and shows that the hashes were looked up by the served key,
            // not the requested one.
            EXPECT_NE(served->csp->find(std::string("'sha256-") + c.key + "'"), std::string::npos) << *served->csp;
        }
    }
    test::MemoryAssets empty;
    // With no index page either, the last fallback fails and nothing is served.
    EXPECT_FALSE(serve_asset(empty, policy, "/"));
}

TEST(FolderAssets, RefusesKeysThatLeaveTheFolder) {
    FolderAssets assets(std::string(TEST_SOURCE_DIR));
    EXPECT_TRUE(assets.get("/state_test.cpp"));
    // Apart from "/missing", these point at a file that exists, so they fail for their form: no
    // leading slash, a dot segment or an empty segment.
    for (const char* key : {"state_test.cpp", "/../tests/state_test.cpp", "/./state_test.cpp", "//state_test.cpp", "/missing"})
        EXPECT_FALSE(assets.get(key)) << key;
}
