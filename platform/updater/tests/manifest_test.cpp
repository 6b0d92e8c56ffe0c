/*
 * Feeds literal JSON to parse_manifest and literal dates to is_rfc3339. The manifests show where
 * the URL and signature are taken from and which error text each fault gives. The platform is
 * passed in as a fixed string, so the results don't depend on the machine that runs the tests.
 */
#include <gtest/gtest.h>

#include "manifest.hpp"

namespace kova::updater {
namespace {

TEST(Manifest, ReadsThePlatformEntryOrTheTopLevel) {
    auto r = parse_manifest(R"({"version":"1.2.3","notes":"n","pub_date":"2026-01-02T03:04:05.5+09:00",
        "platforms":{"windows-x86_64":{"url":"https://w","signature":"ws"},"linux-x86_64":{"url":"https://l","signature":"ls"}}})",
                            "linux-x86_64");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->version, "1.2.3");
    EXPECT_EQ(r->notes, "n");
    EXPECT_EQ(r->url, "https://l");
    EXPECT_EQ(r->signature, "ls");

    // With no "platforms" the top level supplies the URL, "name" stands in for "version", and the
    // unknown member "extra" is ignored.
    r = parse_manifest(R"({"name":"2.0.0","url":"https://t","signature":"ts","extra":[1]})", "linux-x86_64");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->version, "2.0.0");
    EXPECT_EQ(r->notes, std::nullopt);
    EXPECT_EQ(r->url, "https://t");
}

TEST(Manifest, FaultsHaveTheirTexts) {
    struct Case {
        const char* json;
        const char* error;  // exact, or a prefix when it ends in '*'
    } cases[] = {
        {R"({"version":"1.2.3"})", "the `url` field was not set on the updater response"},
        {R"({"version":"1.2.3","url":"https://x"})", "the `signature` field was not set on the updater response"},
        {R"({"version":"1.2.3","pub_date":"yesterday","url":"https://x","signature":"s"})", "invalid value for `pub_date`: yesterday"},
        {R"({"version":"1.2.3","pub_date":"2026-02-30T00:00:00Z","url":"https://x","signature":"s"})",
         "invalid value for `pub_date`: 2026-02-30T00:00:00Z"},
        {R"({"version":"1.2.3","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
         "the platform `linux-x86_64` was not found on the response `platforms` object"},
        {R"({"version":"v1.2.3","url":"https://x","signature":"s"})", "invalid value for `version`: v1.2.3"},
        {R"({"url":"https://x","signature":"s"})", "missing field `version`"},
        {R"({"version":"1.2.3",)", "[json.exception.parse_error*"},
        {R"([1])", "invalid type*"},
    };
    // Most cases have a single fault. Where several fields are missing, the expected text also
    // fixes the order of the checks: the URL is asked for before the signature.
    for (const auto& c : cases) {
        auto r = parse_manifest(c.json, "linux-x86_64");
        ASSERT_FALSE(r) << c.json;
        const std::string& got = r.error().message;
        std::string want = c.error;
        // A trailing '*' is cut off and the rest must stand at position 0 of the message. The JSON
        // library words the remainder of a parse error, so it is not compared.
        if (want.back() == '*') EXPECT_EQ(got.rfind(want.substr(0, want.size() - 1), 0), 0u) << got;
        else EXPECT_EQ(got, want) << c.json;
    }
}

TEST(Manifest, Rfc3339Dates) {
    // These cover the leap day of a leap year, second 60, lower-case separators and a negative
    // offset.
    for (const char* good : {"2026-01-02T03:04:05Z", "2024-02-29T23:59:60z", "2026-01-02t03:04:05.123456-05:30"})
        EXPECT_TRUE(is_rfc3339(good)) << good;
    // Each date breaks one rule: no time, a space for the "T", 29 February in a common year, month
    // 13, hour 24, no zone, a dot without digits, and an offset without its colon.
    for (const char* bad : {"2026-01-02", "2026-01-02 03:04:05Z", "2023-02-29T00:00:00Z", "2026-13-01T00:00:00Z",
                            "2026-01-02T24:00:00Z", "2026-01-02T03:04:05", "2026-01-02T03:04:05.Z", "2026-01-02T03:04:05+0900"})
        EXPECT_FALSE(is_rfc3339(bad)) << bad;
}

}  // namespace
}  // namespace kova::updater
