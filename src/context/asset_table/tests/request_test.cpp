// Requests of a window's page answered from the generated table through the framework's page server.
#include <gtest/gtest.h>

#include <sstream>

#include "asset_table/asset_table.hpp"
#include "fixture_table.hpp"
#include "page_server.hpp"

using namespace kova::test;

namespace {

// The program's configured policy.
const kova::fw::PagePolicy kPolicy{
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data: blob:; connect-src 'self' ipc: http://ipc.localhost data: blob:; "
    "media-src 'self' data: blob:; frame-src 'self' blob:; object-src 'none'; base-uri 'self'; form-action 'none'; "
    "frame-ancestors 'self'",
    {"style-src"}};

// Splits a policy header at each semicolon, taking the first word as the directive's name and the
// rest as its values in order. For example, "base-uri 'self'; form-action 'none'" gives base-uri
// with one value, 'self', and form-action with one value, 'none'.
std::map<std::string, std::vector<std::string>> directives(const std::string& header) {
    std::map<std::string, std::vector<std::string>> out;
    std::istringstream parts(header);
    for (std::string part; std::getline(parts, part, ';');) {
        std::istringstream words(part);
        std::string name;
        words >> name;
        auto& list = out[name];
        // A repeated name returns the list already filled, so without this check the values of
        // both would silently merge into one directive.
        EXPECT_TRUE(list.empty()) << "directive twice: " << name;
        for (std::string w; words >> w;) list.push_back(w);
    }
    return out;
}

}  // namespace

// Follows request paths through to the served file. "/writer" and "/writer/" find "/writer.html",
// a directory finds its index.html, and percent escapes, backslashes and doubled slashes are
// normalised before lookup. Paths that match nothing get "/index.html", yet the content type still
// follows the requested extension: "/missing.js" returns the index page's bytes as
// text/javascript. The policy goes with the file served, so that response carries one as well.
TEST(Requests, KeysFallbacksTypesAndPolicy) {
    kova::AssetTable table(kova::assets::generated::fixture());
    auto files = fixture_files();
    const std::string studio_dir = "/v/90211331e7/editors/md/studio";
    struct Case {
        std::string url_path;
        std::string served_key;
        std::string type;
        bool policy;
    } cases[] = {
        {"/", "/index.html", "text/html", true},
        {"", "/index.html", "text/html", true},
        {"/writer", "/writer.html", "text/html", true},
        {"/writer/", "/writer.html", "text/html", true},
        {studio_dir + "/", kStudio, "text/html", true},
        {studio_dir, kStudio, "text/html", true},
        {"/missing.js", "/index.html", "text/javascript", true},
        {"/v/72f2c8a142/kit/missing.css", "/index.html", "text/css", true},
        {"/Writer", "/index.html", "text/html", true},
        {"/WRITER.HTML", "/index.html", "text/html", true},
        {"/app-bridge.js", "/app-bridge.js", "text/javascript", false},
        {studio_dir + "/app/main.js", studio_dir + "/app/main.js", "text/javascript", false},
        {"/v/90211331e7/editors/writer/engine.wasm", "/v/90211331e7/editors/writer/engine.wasm", "application/wasm", false},
        {studio_dir + "/app/katex/fonts/KaTeX_Main-Regular.woff2", studio_dir + "/app/katex/fonts/KaTeX_Main-Regular.woff2",
         "font/woff2", false},
        {"/notices/%ED%95%9C%EA%B8%80.txt", "/notices/\xED\x95\x9C\xEA\xB8\x80.txt", "text/plain", false},
        {"/notices\\pdf//fonts-kr.txt", "/notices/pdf/fonts-kr.txt", "text/plain", false},
        {"/kova-remote.json", "/kova-remote.json", "application/json", false},
    };
    for (const auto& c : cases) {
        auto served = kova::fw::serve_asset(table, kPolicy, c.url_path);
        // Stops the test on failure, since the lines below dereference the result.
        ASSERT_TRUE(served) << c.url_path;
        EXPECT_EQ(served->served_key, c.served_key) << c.url_path;
        EXPECT_EQ(std::string(served->body.begin(), served->body.end()), files[c.served_key]) << c.url_path;
        EXPECT_EQ(served->content_type, c.type) << c.url_path;
        // Also an assertion, because the policy is dereferenced below whenever the case expects
        // one.
        ASSERT_EQ(served->csp.has_value(), c.policy) << c.url_path;
        if (!c.policy) continue;
        auto d = directives(*served->csp);
        const auto& script = d["script-src"];
        bool own_index = std::find(script.begin(), script.end(), kIndexOwn) != script.end();
        bool own_writer = std::find(script.begin(), script.end(), kWriterOwn) != script.end();
        // Checked in both directions: the index page's own hash must be present when that page is
        // served and absent otherwise, so one page's inline scripts are not allowed on another.
        // The studio page must show neither hash.
        EXPECT_EQ(own_index, c.served_key == "/index.html") << c.url_path;
        EXPECT_EQ(own_writer, c.served_key == "/writer.html") << c.url_path;
    }
}

// Compares the complete script-src list, including its order: the configured values, then the
// shared script hashes, then the page's own. One page has an inline hash of its own and the other
// has none, which covers both ends of the list.
TEST(Requests, PagePolicyAddsHashesToScriptSrcOnly) {
    kova::AssetTable table(kova::assets::generated::fixture());
    const auto& hashes = table.data().script_hashes;
    auto configured = directives(kPolicy.csp);
    for (const auto& [page, own] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"/", {kIndexOwn}}, {"/v/90211331e7/editors/md/studio/", {}}}) {
        auto served = kova::fw::serve_asset(table, kPolicy, page);
        ASSERT_TRUE(served && served->csp) << page;
        auto d = directives(*served->csp);
        std::vector<std::string> script = {"'self'", "'wasm-unsafe-eval'"};
        script.insert(script.end(), hashes.begin(), hashes.end());
        script.insert(script.end(), own.begin(), own.end());
        EXPECT_EQ(d["script-src"], script) << page;
        // Every other directive exactly as configured: style-src gets no second 'self', no nonce, no hash.
        auto rest = d;
        // Putting the configured script-src back lets one comparison of whole maps cover the rest,
        // so a directive that was added, dropped or altered fails the test.
        rest["script-src"] = configured["script-src"];
        EXPECT_EQ(rest, configured) << page;
        // style-src is named in the policy's exempt list. Browsers ignore 'unsafe-inline' once a
        // directive holds a hash or nonce, so an added one would block the pages' inline styles.
        EXPECT_EQ(d["style-src"], (std::vector<std::string>{"'self'", "'unsafe-inline'"}));
    }
}
