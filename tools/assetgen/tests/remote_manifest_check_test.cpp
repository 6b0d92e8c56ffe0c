/*
 * Feeds manifest texts to check_remote_manifest and expects it to return quietly or to throw an
 * error that names the faulty part. Two helpers assemble the JSON, so a case differs from a good
 * manifest in one place. The last test goes through build_table, showing that the check also runs
 * when the manifest is a file in the tree.
 */
#include <gtest/gtest.h>

#include "remote_manifest_check.hpp"
#include "scratch_tree.hpp"
#include "table_model.hpp"

using namespace kova::assetgen;

namespace {

// 64 lower-case hex digits, the form the check accepts; the refused digests below are mostly made
// by altering this one.
const std::string kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The entry is pasted in as raw JSON, so a caller can pass an object lacking a field or a bare
// string.
std::string manifest(const std::string& entry, const std::string& site = "https://suite.veltrima.com") {
    return R"({"site":")" + site + R"(","build":"90211331e7","files":{"editors/pdf/welcome.pdf":)" + entry + "}}";
}

// The size goes in without quotes, which lets a case supply -1, 1.5 or 1e3 as a number, or "7"
// with its own quotes as a string.
std::string entry(const std::string& sha256, const std::string& size = "7499815") {
    return R"({"size":)" + size + R"(,"sha256":")" + sha256 + R"("})";
}

}  // namespace

TEST(RemoteManifestCheck, UsableManifestsPass) {
    EXPECT_NO_THROW(check_remote_manifest(R"({"site":"https://suite.veltrima.com","build":"90211331e7","files":{}})"));
    EXPECT_NO_THROW(check_remote_manifest(manifest(entry(kDigest))));
    EXPECT_NO_THROW(check_remote_manifest(manifest(entry(kDigest, "0"))));
    EXPECT_NO_THROW(check_remote_manifest(manifest(entry(kDigest), "https://127.0.0.1:8443")));
    // A slash alone after the host passes, while the refused cases include a site with a real path
    // after it.
    EXPECT_NO_THROW(check_remote_manifest(manifest(entry(kDigest), "https://example.invalid/")));
}

TEST(RemoteManifestCheck, RefusesWhatTheProgramWouldSkipOrNeverMatch) {
    std::string upper = kDigest;
    for (auto& c : upper) c = static_cast<char>(std::toupper(c));
    // Each pair is a manifest and a word its error message must contain, so a manifest refused for
    // some other reason still fails the test. The digest ending in "g" has the right length, 63 +
    // 1, and fails only on that character.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {manifest(entry(upper)), "sha256"},
        {manifest(entry(kDigest.substr(1))), "sha256"},
        {manifest(entry(kDigest + "0")), "sha256"},
        {manifest(entry(kDigest.substr(0, 63) + "g")), "sha256"},
        {manifest(entry("")), "sha256"},
        {manifest(R"({"size":1})"), "sha256"},
        {manifest(R"({"size":1,"sha256":7})"), "sha256"},
        {manifest(entry(kDigest, "-1")), "size"},
        {manifest(entry(kDigest, "1.5")), "size"},
        {manifest(entry(kDigest, "1e3")), "size"},
        {manifest(entry(kDigest, "\"7\"")), "size"},
        {manifest(R"("editors/pdf/welcome.pdf")"), "not an object"},
        {manifest(entry(kDigest), "http://suite.veltrima.com"), "site"},
        {manifest(entry(kDigest), "https://suite.veltrima.com/web"), "site"},
        {R"({"site":"https://s.example","files":{}})", "build"},
        {R"({"site":"https://s.example","build":"b","files":[]})", "files"},
        {manifest(entry(kDigest)) + " trailing", "JSON"},
        {"[]", "JSON"},
    };
    for (const auto& [text, fault] : cases) {
        try {
            check_remote_manifest(text);
            // ADD_FAILURE records the fault without leaving the loop, so the remaining cases still
            // run.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(fault), std::string::npos) << text << " → " << e.what();
        }
    }
}

TEST(RemoteManifestCheck, ABadManifestInTheTreeFailsTheTable) {
    test::ScratchTree tree;
    tree.write("index.html", "<p>home</p>");
    tree.write("kova-remote.json", manifest(entry("ABC")));
    CompressOptions quick;
    quick.quality = 1;
    EXPECT_THROW(build_table(tree.root, quick), std::runtime_error);
    // Replaces the same file with a valid manifest. The build now passes, which ties the earlier
    // throw to the digest "ABC" and not to the rest of the tree.
    tree.write("kova-remote.json", manifest(entry(kDigest)));
    EXPECT_NO_THROW(build_table(tree.root, quick));
}
