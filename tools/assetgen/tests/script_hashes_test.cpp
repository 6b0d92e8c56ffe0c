/*
 * Tests the script hashes from the bottom up: the hash string of one text, the extraction of
 * inline scripts from HTML, and the two results build_table derives from a whole tree. Script
 * files feed one sorted list, while pages feed a map from page key to the hashes of their inline
 * scripts. Line ends are normalised before hashing, so the same script saved with CR LF or LF
 * gives one hash.
 */
#include <gtest/gtest.h>

#include "scratch_tree.hpp"
#include "script_hashes.hpp"
#include "table_model.hpp"

using namespace kova::assetgen;
using kova::assetgen::test::ScratchTree;

namespace {
// Known answers, from `printf ... | openssl dgst -sha256 -binary | base64`.
const std::string kEmpty = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";
const std::string kAlert = "'sha256-MaeD7tQk/YNyd6Pm9J12ROmv0Z93QwNN4VH7v3gI+RI='";    // "alert(1)\n"
const std::string kLdJson = "'sha256-BVeyZNsytCIY5RQxOnir+X2Em963nP1HFMSTUS5CIBA='";  // {"@type":"WebSite"}
}  // namespace

TEST(ScriptHashes, SourcesOfNormalisedText) {
    EXPECT_EQ(hash_source(""), kEmpty);
    EXPECT_EQ(hash_source("alert(1)\n"), kAlert);
    EXPECT_EQ(hash_source("alert(1)\r\n"), kAlert);
    // A SHA-256 digest is 32 bytes, which is 44 characters in base64; with the 7 of "sha256-" and
    // the two single quotes that makes 53.
    EXPECT_EQ(kAlert.size(), 53u);
    // Only a CR directly before an LF is dropped, in a single pass. In "b\r\r\n" the second CR
    // goes and the first stays, leaving a CR LF that is not reduced again; the lone CR in "c\rd"
    // and the CR after the last LF also stay.
    EXPECT_EQ(normalise_line_ends("a\r\nb\r\r\nc\rd\n\r"), "a\nb\r\nc\rd\n\r");
}

// Expects the text of script elements in document order, whatever their type, including those in
// templates and SVG. Elements with a src and empty elements add nothing, nor does script markup
// inside comments, attributes, escaped text or a textarea. Searching for the tag as plain text
// would wrongly report several of these.
TEST(ScriptHashes, InlineScriptsFoundByParsingThePage) {
    struct Case {
        const char* name;
        std::string html;
        std::vector<std::string> scripts;
    } cases[] = {
        {"structured data", R"(<!doctype html><head><script type="application/ld+json">{"@type":"WebSite"}</script>)"
                            R"(<script src="/app.js"></script></head><body></body>)",
         {R"({"@type":"WebSite"})"}},
        {"studio page, files only", R"(<html><head><script src="a.js"></script><script defer src="b.js"></script></head></html>)", {}},
        {"empty element", "<script></script><script type=module>import '/x.js'</script>", {"import '/x.js'"}},
        {"not scripts", R"(<!-- <script>nope()</script> --><p title="<script>no()</script>">&lt;script&gt;x()</p>)"
                        R"(<textarea><script>no()</script></textarea>)",
         {}},
        {"markup inside is text", "<script>if (a < b && c) document.write('<b>')</script>", {"if (a < b && c) document.write('<b>')"}},
        {"template and svg", "<template><script>t()</script></template><svg><script>s()</script></svg>", {"t()", "s()"}},
        {"document order", "<body><script>one()</script><div><script>two()</script></div><script>three()</script>",
         {"one()", "two()", "three()"}},
    };
    for (const auto& c : cases) EXPECT_EQ(inline_scripts(c.html), c.scripts) << c.name;
}

TEST(ScriptHashes, TableCarriesScriptAndPageHashes) {
    ScratchTree tree;
    tree.write("editors/legacy/worker.js", "alert(1)\n");
    tree.write("editors/writer/worker.js", "alert(1)\n");
    // Differs from the two worker files only in its line end, so all three must give the same
    // hash.
    tree.write("kit/crlf.js", "alert(1)\r\n");
    tree.write("kit/other.js", "other()\n");
    tree.write("kit/style.css", "a{}");
    tree.write("index.html", "<!doctype html>\r\n<script type=\"application/ld+json\">{\"@type\":\"WebSite\"}</script>\r\n"
                             "<script src=\"/kit/other.js\"></script>");
    tree.write("crlf.html", "<script>\r\nalert(1)\r\n</script>");
    tree.write("editors/md/studio/index.html", "<!doctype html><script type=module src=\"app/main.js\"></script>");

    CompressOptions quick;
    quick.quality = 1;
    TableModel m = build_table(tree.root, quick);

    // One per script file, ordered by text, duplicates kept side by side; CR LF and LF agree.
    ASSERT_EQ(m.script_hashes.size(), 4u);
    // Sorting puts equal hashes next to each other, which is why the three copies can be read from
    // the first match onwards.
    EXPECT_TRUE(std::is_sorted(m.script_hashes.begin(), m.script_hashes.end()));
    EXPECT_EQ(std::count(m.script_hashes.begin(), m.script_hashes.end(), kAlert), 3);
    auto first = std::find(m.script_hashes.begin(), m.script_hashes.end(), kAlert);
    EXPECT_TRUE(first[0] == kAlert && first[1] == kAlert && first[2] == kAlert);
    EXPECT_NE(std::find(m.script_hashes.begin(), m.script_hashes.end(), hash_source("other()\n")), m.script_hashes.end());

    // Every page, also one without inline scripts; nothing else.
    std::map<std::string, std::vector<std::string>> pages = {
        {"/index.html", {kLdJson}},
        {"/crlf.html", {hash_source("\nalert(1)\n")}},
        {"/editors/md/studio/index.html", {}},
    };
    // The text in crlf.html starts and ends with CR LF, so its hash is that of "\nalert(1)\n",
    // line breaks included. The index page's script with a src adds no hash, and the studio page
    // keeps its key with an empty list.
    EXPECT_EQ(m.page_hashes, pages);
}
