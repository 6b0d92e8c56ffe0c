/*
 * Drives the updater end to end against a loopback HTTPS server: checking for a release,
 * downloading it, verifying it and installing it. The fixture owns a test CA, a server built from
 * it and a signing key, and make wires an updater to them. A test first sets the server's routes
 * or announces a release, then makes an updater and compares the outcome through the small helpers
 * below. The helpers flatten failures to plain values, so a test usually looks at both the error
 * text and the result.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "minisign.hpp"
#include "rig.hpp"
#include "temp_dir.hpp"
#include "testing.hpp"

namespace kova::updater {
namespace {

using nlohmann::json;

// What the tests compare: the failure's text ("" on success), the release found, the bytes downloaded.
template <class T>
std::string error_of(const Result<T>& r) { return r.ok() ? std::string() : r.error().message; }
std::string error_of(const Status& s) { return s.ok() ? std::string() : s.error().message; }
// A failed check and a check that found nothing newer both give nothing here. Only error_of tells
// them apart.
std::optional<Release> release_of(const CheckOutcome& r) { return r ? *r : std::nullopt; }
// A null pointer stands for a failed download, so the bytes can be tested without opening the
// result first.
std::shared_ptr<const std::vector<uint8_t>> bytes_of(const DownloadOutcome& d) { return d ? *d : nullptr; }

// Supplies the server, keys and folder for the network tests. The members' order matters: the
// server is built from the CA, so the CA is declared before it and destroyed after it.
class ComponentTest : public ::testing::Test {
protected:
    ComponentTest() : server(ca) {
        // The updater takes its trusted CA as a file path, so the certificate has to be on disk
        // before make is called.
        ca.write_pem(tmp.path / "ca.pem");
        // The repeated letter is never executed; the download tests only need a body of known
        // size, 1000 bytes.
        installer = std::string(1000, 'i');
    }
    // Gives a new updater that trusts the test CA and key and already points at the manifest
    // route. It sets no temporary folder and no exit callback, so it suits checks and downloads;
    // the install test builds its own.
    std::unique_ptr<Updater> make(const std::string& current = "1.0.0") {
        testing::TestSetup setup;
        setup.trust_file = (tmp.path / "ca.pem").string();
        setup.pubkey = key.public_key_b64();
        // Short time-outs make a stalled connection fail the test instead of hanging it.
        setup.http.connect_timeout = std::chrono::seconds(5);
        setup.http.low_speed_time = std::chrono::seconds(5);
        auto u = make_updater_for_tests(std::move(setup), current);
        EXPECT_TRUE(u->set_endpoint(server.origin() + "/stable/latest.json").ok());
        return u;
    }
    // Publishes a manifest for the platform the tests run on, with its URL pointing back at the
    // same server. The signature is passed through as it is, so a test that only checks for
    // releases can give any text.
    void announce(const std::string& version, const std::string& signature, const std::string& path = "/installer") {
        // The extra braces around the platform entry matter: they make it an object with one
        // member, where a single pair would become a two-element array.
        json m = {{"version", version}, {"notes", "new"}, {"pub_date", "2026-12-01T00:00:00Z"},
                  {"platforms", {{platform_key(), {{"url", server.origin() + path}, {"signature", signature}}}}}};
        server.route("/stable/latest.json", rig::Answer{200, m.dump()});
    }

    rig::TempDir tmp;
    rig::TestCa ca;
    rig::Server server;
    rig::SigningKey key;
    std::string installer;
};

TEST(Endpoint, OnlyAbsoluteHttpsUrls) {
    // The check looks at the text alone; nothing has to listen on that port.
    EXPECT_EQ(error_of(endpoint_fault("https://127.0.0.1:1/stable/latest.json")), "");
    // A path without a scheme gets its own message, separate from the one for a wrong scheme.
    EXPECT_EQ(error_of(endpoint_fault("/stable/latest.json")), "/stable/latest.json: relative URL without a base");
    EXPECT_EQ(error_of(endpoint_fault("http://example.com/stable/latest.json")), kInsecureEndpoint);
    EXPECT_EQ(error_of(endpoint_fault("ftp://example.com/x")), kInsecureEndpoint);
    // Only the start is compared: the URL as given and a colon. The reason that follows is left
    // open.
    EXPECT_EQ(error_of(endpoint_fault("https://exa mple.com/x")).rfind("https://exa mple.com/x: ", 0), 0u);
}

TEST_F(ComponentTest, CheckAnswersOnlyForANewerRelease) {
    // Status 204 means there is no release to offer, which is an answer and not a failure.
    server.route("/stable/latest.json", rig::Answer{204, ""});
    auto none = make()->check();
    EXPECT_EQ(error_of(none), "");
    EXPECT_FALSE(release_of(none));
    EXPECT_EQ(server.last_accept("/stable/latest.json"), "application/json");

    // None of these is newer than the running 1.0.0: a lower version, the same one, a pre-release
    // that sorts before it, and one that differs only in build metadata, which does not count in
    // the order.
    for (const char* older : {"0.9.9", "1.0.0", "1.0.0-rc.1", "1.0.0+other"}) {
        announce(older, "sig");
        auto r = make()->check();
        EXPECT_EQ(error_of(r), "") << older;
        EXPECT_FALSE(release_of(r)) << older;
    }
    // The patch number is compared before the pre-release tag, so 1.0.1-beta is newer than 1.0.0.
    // The signature "sig" is not even decodable, which shows that a check does not look into it.
    announce("1.0.1-beta", "sig");
    auto found = make()->check();
    ASSERT_TRUE(release_of(found)) << error_of(found);
    EXPECT_EQ(release_of(found)->version, "1.0.1-beta");
    EXPECT_EQ(release_of(found)->notes, "new");

    // The body is valid JSON, but the status decides and the manifest's content doesn't matter.
    server.route("/stable/latest.json", rig::Answer{500, "{}"});
    EXPECT_EQ(error_of(make()->check()), kBadManifestStatus);
}

TEST_F(ComponentTest, AnUntrustedServerIsRefused) {
    rig::TestCa other;
    // The updater is given this second CA's file, while the server's certificate comes from the
    // fixture's CA.
    other.write_pem(tmp.path / "other.pem");
    testing::TestSetup setup;
    setup.trust_file = (tmp.path / "other.pem").string();
    setup.pubkey = key.public_key_b64();
    auto u = make_updater_for_tests(std::move(setup), "1.0.0");
    ASSERT_TRUE(u->set_endpoint(server.origin() + "/stable/latest.json").ok());
    // A newer release is on offer, so an empty result can't be explained by there being nothing to
    // find.
    announce("2.0.0", "sig");
    auto r = u->check();
    EXPECT_FALSE(release_of(r));
    // The wording of a failed handshake is not fixed here, only that an error is reported.
    EXPECT_NE(error_of(r), "");
}

TEST_F(ComponentTest, TheProgramsUpdaterTrustsOnlyTheSystemStoreAndItsSettingsKey) {
    // This constructor takes the program's settings and no trust file, so the test server's CA is
    // unknown to it.
    Updater program(json{{"pubkey", key.public_key_b64()}, {"windows", {{"installMode", "passive"}}}}, "1.0.0");
    ASSERT_TRUE(program.set_endpoint(server.origin() + "/stable/latest.json").ok());
    announce("2.0.0", "sig");
    auto r = program.check();
    EXPECT_FALSE(release_of(r));
    EXPECT_NE(error_of(r), "");
    EXPECT_EQ(server.hits("/stable/latest.json"), 0);  // refused in the handshake, before any request
    // The URL is not fetched. It matters only because its last part, "installer", has to match the
    // file named in the trusted comment.
    Release release{"2.0.0", {}, {}, "https://unused/installer", key.sign_release(rig::as_bytes(installer), "2.0.0", "installer")};
    // The same updater accepts a release signed by the key from its settings, so the refusal above
    // came from the connection and not from the key.
    EXPECT_EQ(error_of(program.verify(release, rig::as_bytes(installer))), "");
    // Settings without a key don't switch verification off: the same good release is refused.
    EXPECT_EQ(error_of(Updater(json::object(), "1.0.0").verify(release, rig::as_bytes(installer))), "the public key is not a minisign key");
}

TEST_F(ComponentTest, DownloadReportsChunksAndVerifies) {
    struct Case {
        const char* name;
        rig::Framing framing;
    } cases[] = {{"declared length", rig::Framing::Length}, {"chunked", rig::Framing::Chunked}, {"closed", rig::Framing::Close}};
    for (const auto& c : cases) {
        server.route("/installer", rig::Answer{200, installer, c.framing, 100, std::chrono::milliseconds(2)});
        // The signature must be a full release signature, because a download also compares the
        // version and file in the trusted comment.
        Release r{"2.0.0", std::nullopt, std::nullopt, server.origin() + "/installer", key.sign_release(rig::as_bytes(installer), "2.0.0", "installer")};
        uint64_t got = 0;
        bool total_seen = false;
        // The callback gets the size of each new piece, not a running total, so the test adds them
        // up and must arrive at 1000.
        auto d = make()->download(r, [&](uint64_t n, std::optional<uint64_t> total) {
            got += n;
            if (total) {
                EXPECT_EQ(*total, 1000u);
                total_seen = true;
            }
        });
        ASSERT_TRUE(bytes_of(d)) << c.name << ": " << error_of(d);
        EXPECT_EQ(std::string(bytes_of(d)->begin(), bytes_of(d)->end()), installer) << c.name;
        EXPECT_EQ(got, 1000u) << c.name;
        // A total can only be known when the server declares the length. Chunked and
        // close-delimited answers must report none, not a guess.
        EXPECT_EQ(total_seen, c.framing == rig::Framing::Length) << c.name;
        EXPECT_EQ(server.last_accept("/installer"), "application/octet-stream");
    }
}

TEST_F(ComponentTest, DownloadFaults) {
    server.route("/installer", rig::Answer{200, installer});
    server.route("/gone", rig::Answer{404, "no"});
    server.route("/boom", rig::Answer{503, "no"});
    // This signature is valid for the installer, so the two status cases can fail only because of
    // the status.
    const std::string good = key.sign_release(rig::as_bytes(installer), "2.0.0", "installer");
    struct Case {
        const char* name;
        std::string url, signature, error;
    } cases[] = {
        {"404", server.origin() + "/gone", good, "Download request failed with status: `404 Not Found`"},
        {"503", server.origin() + "/boom", good, "Download request failed with status: `503 Service Unavailable`"},
        {"bad signature", server.origin() + "/installer", key.sign(rig::as_bytes(std::string("other"))), kSignatureFailed},
        {"undecodable signature", server.origin() + "/installer", "@@", "the signature is not valid Base64"},
    };
    for (const auto& c : cases) {
        // The last argument is an empty progress callback, which a download has to accept.
        auto d = make()->download(Release{"2.0.0", {}, {}, c.url, c.signature}, {});
        // A failed download must hand out no bytes, even in the signature cases where the whole
        // body did arrive.
        EXPECT_FALSE(bytes_of(d)) << c.name;
        EXPECT_EQ(error_of(d), c.error) << c.name;
    }
    // Plain http is never fetched, even when the manifest names it.
    auto plain = make()->download(Release{"2.0.0", {}, {}, "http://127.0.0.1:9/installer", good}, {});
    // The signature is good here as well, so the refusal comes from the URL. Its text is left
    // open.
    EXPECT_FALSE(bytes_of(plain));
    EXPECT_NE(error_of(plain), "");
}

TEST_F(ComponentTest, TheSignatureNamesTheReleaseItVouchesFor) {
    // Every case is validly signed by the key; only what the signature vouches for differs.
    server.route("/installer", rig::Answer{200, installer});
    // The same bytes are served under a second name, so only the name can make a difference.
    server.route("/kova-suite_2.0.0.deb", rig::Answer{200, installer});
    // This is a view of the fixture's installer, which lives as long as the test.
    const auto bytes = rig::as_bytes(installer);
    const std::string at = server.origin() + "/installer";
    struct Case {
        const char* name;
        std::string version, url, signature, current, error;
    } cases[] = {
        {"old installer announced as new", "9.9.9", at, key.sign_release(bytes, "0.1.0", "installer"), "1.0.0", kVersionMismatch},
        {"no version in the comment", "2.0.0", at, key.sign(bytes, true, "timestamp:1\tfile:installer"), "1.0.0", kVersionMismatch},
        {"plain minisign comment", "2.0.0", at, key.sign(bytes), "1.0.0", kVersionMismatch},
        {"other file", "2.0.0", at, key.sign_release(bytes, "2.0.0", "kova-suite_2.0.0.deb"), "1.0.0", kFileMismatch},
        {"same version as running", "2.0.0", at, key.sign_release(bytes, "2.0.0", "installer"), "2.0.0", kNotNewer},
        {"older than running", "2.0.0", at, key.sign_release(bytes, "2.0.0", "installer"), "3.1.0", kNotNewer},
        {"named file, fragment ignored", "2.0.0", server.origin() + "/kova-suite_2.0.0.deb#top",
         key.sign_release(bytes, "2.0.0", "kova-suite_2.0.0.deb"), "1.0.0", ""},
        {"space-separated fields", "2.0.0", at, key.sign(bytes, true, "timestamp:1 file:installer version:2.0.0"), "1.0.0", ""},
    };
    for (const auto& c : cases) {
        // The running version varies by case. A release signed as 0.1.0 but announced as 9.9.9
        // fails on the version, although 9.9.9 is newer than 1.0.0. A correctly signed 2.0.0 is
        // refused when 2.0.0 or 3.1.0 is running, so the download makes that comparison itself and
        // does not depend on an earlier check.
        auto d = make(c.current)->download(Release{c.version, {}, {}, c.url, c.signature}, {});
        EXPECT_EQ(error_of(d), c.error) << c.name;
        // Bytes and error exclude each other: a case with an expected error must give no bytes,
        // and one without must give them.
        EXPECT_EQ(bytes_of(d) != nullptr, c.error.empty()) << c.name;
    }
}

TEST_F(ComponentTest, InstallStartsTheInstallerAndEnds) {
    const std::string record = (tmp.path / "args").string();
    // The rename at the end makes the record appear in one step, so the wait below can't read half
    // of it.
    const std::string script = "#!/bin/sh\nprintf '%s %s' \"$1\" \"$2\" > '" + record + ".part' && mv '" + record + ".part' '" + record + "'\n";
    bool ended = false;
    // No trust file or endpoint is set, because verify and install work on bytes the test already
    // holds.
    testing::TestSetup setup;
    setup.pubkey = key.public_key_b64();
    setup.temp_root = tmp.path.string();
    // The callback replaces the end of the process. It writes to a local variable by reference, so
    // the updater must not call it after the test returns.
    setup.exit_process = [&] { ended = true; };
    auto u = make_updater_for_tests(std::move(setup), "1.0.0");
    Release r{"1.2.3", {}, {}, "https://unused/setup.sh", key.sign_release(rig::as_bytes(script), "1.2.3", "setup.sh")};
    ASSERT_EQ(error_of(u->verify(r, rig::as_bytes(script))), "");
    EXPECT_EQ(error_of(u->install(r, rig::as_bytes(script))), "");
    // The flag is already set when install returns, so the callback ran within the call.
    EXPECT_TRUE(ended);
    // The installer runs on its own, so the test gives it up to about 5 seconds to leave its
    // record.
    for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record);
    std::string args((std::istreambuf_iterator<char>(in)), {});
    // The script joins its first two arguments with a space, which shows that they arrived
    // separately and in order.
    EXPECT_EQ(args, "/P /UPDATE");

    Release evil{"../1.2.3", {}, {}, "https://unused", ""};
    // The text is the one write_installer gives for a version that is not plain semver, so install
    // passes that error on unchanged.
    EXPECT_EQ(error_of(u->install(evil, rig::as_bytes(script))), "the release version is not a semantic version");
}

}  // namespace
}  // namespace kova::updater
