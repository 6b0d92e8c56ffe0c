/*
 * Tests the program's fixed configuration: its names, content policy, page settings, updater
 * settings and package information. The tests read a new configuration from make_configuration()
 * and compare it with values written out here, so an intended change has to be made in both
 * places. Two small helpers take the policy and the updater key apart, so that their inner
 * structure can be checked as well as their length.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configuration.hpp"

using namespace kova::context;

namespace {

// Gathers six bits per character and emits a byte once eight are there. "TWE=" supplies 18 bits,
// which give "Ma" and two left-over bits that are dropped. Old bits stay in `acc` and shift out at
// the top, and the mask keeps them out of the result.
std::string base64_decode(const std::string& in) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        if (c == '=') break;
        size_t v = alphabet.find(c);
        // Returns a marker, not an error, so the caller's comparison fails with visible text. A
        // line break counts as a foreign character too, so lines must be separated before they are
        // decoded.
        if (v == std::string::npos) return "<not base64>";
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(char((acc >> bits) & 0xff));
        }
    }
    return out;
}

// Text that ends with the separator gives an empty last piece: "a\nb\n" splits into "a", "b" and
// "". The key test below depends on that.
std::vector<std::string> split(const std::string& s, const std::string& sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at; (at = s.find(sep, start)) != std::string::npos; start = at + sep.size()) out.push_back(s.substr(start, at - start));
    out.push_back(s.substr(start));
    return out;
}

}  // namespace

TEST(Configuration, IdentityAndDerivedNames) {
    const auto c = make_configuration();
    EXPECT_EQ(c.product_name, "KOVA Suite");
    EXPECT_EQ(c.version, "0.2.4");
    EXPECT_EQ(c.identifier, "com.veltrima.suite");
    EXPECT_EQ(c.identifier.size(), 18u);
    const auto n = derived_names(c.identifier);
    EXPECT_EQ(n.user_folder, "com.veltrima.suite");
    EXPECT_EQ(n.instance_lock, "com.veltrima.suite-sim");
    EXPECT_EQ(n.instance_class, "com.veltrima.suite-sic");
    EXPECT_EQ(n.instance_window, "com.veltrima.suite-siw");
    // Another identifier gives every store and the guard new names, so both programs can run side by side.
    EXPECT_EQ(derived_names("com.example.other").instance_lock, "com.example.other-sim");
}

TEST(Configuration, PolicyHasTheThirteenDirectivesInOrder) {
    const auto c = make_configuration();
    // The thirteen directives take 340 characters and the twelve "; " between them 24, so there is
    // no room for a separator at the end.
    EXPECT_EQ(c.csp.size(), 364u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"default-src", "'self'"},
        {"script-src", "'self' 'wasm-unsafe-eval'"},
        {"worker-src", "'self' blob:"},
        {"style-src", "'self' 'unsafe-inline'"},
        {"img-src", "'self' data: blob:"},
        {"font-src", "'self' data: blob:"},
        {"connect-src", "'self' ipc: http://ipc.localhost data: blob:"},
        {"media-src", "'self' data: blob:"},
        {"frame-src", "'self' blob:"},
        {"object-src", "'none'"},
        {"base-uri", "'self'"},
        {"form-action", "'none'"},
        {"frame-ancestors", "'self'"},
    };
    auto parts = split(c.csp, "; ");
    // Stops the test on a mismatch, as the loop below indexes `expected` by the position in
    // `parts`.
    ASSERT_EQ(parts.size(), expected.size()) << c.csp;
    for (size_t i = 0; i < parts.size(); ++i) {
        // The first space ends the directive's name; later ones separate its sources and stay in
        // the value.
        size_t space = parts[i].find(' ');
        EXPECT_EQ(parts[i].substr(0, space), expected[i].first);
        EXPECT_EQ(parts[i].substr(space + 1), expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(c.csp_exempt, std::vector<std::string>{"style-src"});
    EXPECT_FALSE(c.dev_csp);
}

TEST(Configuration, PagesGetNoFileAccessNoFreezingAndNoDeclaredWindows) {
    const auto c = make_configuration();
    EXPECT_EQ(c.declared_windows, 0u);
    EXPECT_TRUE(c.inject_global_interface);
    EXPECT_FALSE(c.freeze_prototype);
    EXPECT_EQ(c.pattern, PagePattern::Brownfield);
    EXPECT_FALSE(c.asset_protocol);
    EXPECT_TRUE(c.asset_protocol_scope.empty());
    EXPECT_TRUE(c.extra_headers.empty());
    EXPECT_TRUE(c.capabilities.empty());
    EXPECT_EQ(c.frontend_dist, "../web");
    EXPECT_EQ(c.bundle_icons.size(), 5u);
}

TEST(Configuration, UpdaterSettingsHoldAMinisignKeyAndPassiveModeButNoEndpoint) {
    const auto c = make_configuration();
    ASSERT_EQ(c.plugins.size(), 1u);
    const Json& updater = c.plugins.at("updater");
    // The key is copied from the value under test, so this line checks everything but the key: an
    // additional setting at either level would make the objects differ. The key gets its own
    // checks below.
    EXPECT_EQ(updater, (Json{{"pubkey", updater["pubkey"]}, {"windows", {{"installMode", "passive"}}}}));
    EXPECT_FALSE(updater.contains("endpoints"));

    const std::string pubkey = updater["pubkey"];
    EXPECT_EQ(pubkey.size(), 152u);
    // A minisign public-key file: "untrusted comment: minisign public key <KEYID>\n<base64 of Ed|keyid|key>\n".
    auto lines = split(base64_decode(pubkey), "\n");
    // The comment line, the key line, and the empty piece after the final line break.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "");
    const std::string prefix = "untrusted comment: minisign public key ";
    ASSERT_EQ(lines[0].substr(0, prefix.size()), prefix);
    const std::string key = base64_decode(lines[1]);
    // Two bytes of algorithm mark, eight of key identifier and 32 of Ed25519 public key.
    ASSERT_EQ(key.size(), 42u);
    EXPECT_EQ(key.substr(0, 2), "Ed");
    char keyid[17];
    uint64_t id = 0;
    // The identifier is stored with its lowest byte first, so the loop runs from key[9] down to
    // key[2] and prints it highest byte first, as the comment line has it. The cast keeps bytes of
    // 0x80 and above from being sign-extended.
    for (int i = 7; i >= 0; --i) id = (id << 8) | uint8_t(key[2 + i]);
    std::snprintf(keyid, sizeof keyid, "%016llX", static_cast<unsigned long long>(id));
    EXPECT_EQ(lines[0].substr(prefix.size()), keyid);
}

TEST(Configuration, PackageInformation) {
    const auto info = make_package_info(make_configuration());
    EXPECT_EQ(info.name, "KOVA Suite");
    EXPECT_EQ(info.version, (kova::semver::Version{0, 2, 4, {}, {}}));
    EXPECT_EQ(info.version.text(), "0.2.4");
    EXPECT_EQ(info.authors, "VELTRIMA Co., Ltd.");
    // size() counts bytes, not characters.
    EXPECT_EQ(info.description.size(), 50u);  // 28 characters
    EXPECT_EQ(info.package_name, "kova-suite-app");

    auto broken = make_configuration();
    // Two numbers do not make a semantic version, so building the package information must throw.
    broken.version = "0.2";
    EXPECT_THROW(make_package_info(broken), std::runtime_error);
}

