// The real client against a loopback HTTPS server: what is served, stored and refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "fakes.hpp"
#include "remote_assets.hpp"
#include "remote_cache.hpp"
#include "test_server.hpp"

using namespace kova::desktop;
using namespace kova::desktop::test;
using namespace kova::https::testing;
namespace fs = std::filesystem;

namespace {

const std::string kBody = "the OCR engine, some bytes of it";

// The certificate and its trust file are shared by the whole suite, while each test gets its own
// folder and its own server, so kept files and hit counts do not carry over from one test to the
// next.
class HttpsFetch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A proxy in the environment must not carry loopback requests.
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
        // Must exist before the first test object, because server_ is built from *cert_ and
        // trusting() reads trust_dir_.
        cert_ = new TestCa();
        trust_dir_ = new ScratchDir();
        cert_->write_pem(trust_dir_->path / "trust.pem");
    }
    static void TearDownTestSuite() {
        delete cert_;
        delete trust_dir_;
    }

    // Short time-outs so that the stalled cases end within a second or two.
    static CurlOptions trusting() {
        CurlOptions o;
        // Path of the certificate file written in SetUpTestSuite. The untrusted-certificate case
        // clears it to get a client that does not know the test server.
        o.test_trust_pem = (trust_dir_->path / "trust.pem").string();
        o.connect_timeout = std::chrono::milliseconds(3000);  // generous: a loaded test machine handshakes slowly
        // A transfer that stays too slow for this long is given up; the stalled-body case ends
        // through it.
        o.low_speed_time = std::chrono::seconds(2);
        return o;
    }
    // Each call gives a cache with nothing marked as verified yet, over the same folder that
    // remote() looks into.
    std::unique_ptr<RemoteCache> cache(CurlOptions options = trusting()) const {
        auto c = std::make_unique<RemoteCache>(std::make_unique<CurlClient>(options));
        c->set_folder(dir_.path / "remote");
        return c;
    }
    // An empty site stands for this test's own server. The build must stay the same text as in
    // served_path(), or the requests miss their routes.
    RemoteManifest manifest(std::string site = {}) const {
        RemoteManifest m;
        m.site = site.empty() ? server_.origin() : site;
        m.build = "90211331e7";
        return m;
    }
    // Takes the path as it appears in the request, so blanks have to be escaped by the caller.
    static std::string served_path(const std::string& rel) { return "/v/90211331e7/" + rel; }
    fs::path remote(const std::string& name) const { return dir_.path / "remote" / name; }

    static TestCa* cert_;
    static ScratchDir* trust_dir_;
    ScratchDir dir_;
    Server server_{*cert_};
};

// Null until SetUpTestSuite fills them in.
TestCa* HttpsFetch::cert_ = nullptr;
ScratchDir* HttpsFetch::trust_dir_ = nullptr;

}  // namespace

// Serves one body per case and checks it against one manifest entry. A good body is returned and
// kept under its digest; a wrong length, wrong content or malformed digest gives its message and
// leaves no folder behind.
TEST_F(HttpsFetch, BodiesCheckedAgainstTheEntry) {
    const std::string digest = digest_of(kBody);
    const uint64_t n = kBody.size();
    struct Case {
        const char* name;
        std::string body;
        RemoteFile entry;
        std::string error;  // empty: served
        int requests;
    };
    std::string flipped = kBody;
    // Flips the lowest bit of the blank after "the", which becomes "!". The length still matches,
    // so only the digest can tell the difference.
    flipped[3] ^= 1;
    std::string upper = digest;
    for (auto& c : upper) c = static_cast<char>(std::toupper(c));
    // With a 32-byte body, the cases "one byte more" and "much more" both report 33: reading stops
    // one byte past the expected length, which is enough to know the body is too long. The digest
    // naming a path has 6 + 58 = 64 characters, so its length passes and its characters are what
    // gets it refused.
    const std::vector<Case> cases = {
        {"correct", kBody, {digest, n}, "", 1},
        {"one byte more", kBody + "x", {digest, n}, "크기가 다릅니다(" + std::to_string(n + 1) + " ≠ " + std::to_string(n) + ")", 1},
        {"much more", kBody + std::string(300000, 'x'), {digest, n}, "크기가 다릅니다(" + std::to_string(n + 1) + " ≠ " + std::to_string(n) + ")", 1},
        {"one byte short", kBody.substr(1), {digest, n}, "크기가 다릅니다(" + std::to_string(n - 1) + " ≠ " + std::to_string(n) + ")", 1},
        {"wrong digest", flipped, {digest, n}, "내용 확인(SHA-256)이 맞지 않습니다", 1},
        {"upper-case digest", kBody, {upper, n}, "SHA-256 값이 올바른 꼴이 아닙니다", 0},
        {"digest naming a path", kBody, {"../../" + digest.substr(6), n}, "SHA-256 값이 올바른 꼴이 아닙니다", 0},
        {"size 0", "", {digest_of(""), 0}, "", 1},
    };
    for (const auto& c : cases) {
        // A new folder for each case, because several cases share one digest and a file kept by an
        // earlier one would be served without a request.
        ScratchDir here;
        auto rc = std::make_unique<RemoteCache>(std::make_unique<CurlClient>(trusting()));
        rc->set_folder(here.path / "remote");
        const std::string rel = std::string("editors/pdf/ocr/") + c.name;
        std::string escaped = rel;  // names with blanks test the escaping of the address
        // The fetch gets the name with its blanks, while the route needs the form that goes over
        // the wire: "one byte more" is requested as "one%20byte%20more".
        for (size_t at; (at = escaped.find(' ')) != std::string::npos;) escaped.replace(at, 1, "%20");
        server_.route(served_path(escaped), ok(c.body));
        kova::Result<kova::fw::Bytes> got = rc->fetch(manifest(), rel, c.entry);
        // A malformed digest has to be refused before the network is used, hence 0 requests for
        // those two cases.
        EXPECT_EQ(server_.hits(served_path(escaped)), c.requests) << c.name;
        if (c.error.empty()) {
            ASSERT_TRUE(got) << c.name << ": " << got.error().message;
            EXPECT_EQ(text_of(*got), c.body) << c.name;
            EXPECT_TRUE(fs::is_regular_file(here.path / "remote" / c.entry.sha256)) << c.name;
            // The download is written under the ".part" name and then renamed, so none may remain
            // after a success.
            EXPECT_FALSE(fs::exists(here.path / "remote" / (c.entry.sha256 + ".part"))) << c.name;
        } else {
            EXPECT_FALSE(got) << c.name;
            EXPECT_NE(got.error().message.find(c.error), std::string::npos) << c.name << ": " << got.error().message;
            EXPECT_FALSE(fs::exists(here.path / "remote")) << c.name;  // nothing stored
        }
    }
}

// Each case makes the connection or the transfer fail in a different way. The fetch must end in
// time with libcurl's reason, store nothing, and leave the cache usable for the same digest.
TEST_F(HttpsFetch, RefusedConnectionsLeaveNothingAndReleaseTheDigest) {
    // The peer for the handshake case: the client can connect, but the TLS handshake gets no
    // answer.
    SilentListener silent;
    server_.route("/v/90211331e7/editors/stalled", stalled(kBody));
    server_.route("/v/90211331e7/editors/good", ok(kBody));
    // Points back at this server's own port but over http, so a client that followed it would show
    // up as a hit on "/x".
    server_.route("/v/90211331e7/editors/to-http", redirect(302, "http://127.0.0.1:" + std::to_string(server_.port()) + "/x"));
    struct Case {
        const char* name;
        std::string site;
        std::string rel;
        bool trust;
        std::string error;
    };
    // The descriptions are libcurl's.
    const std::vector<Case> cases = {
        {"error status", server_.origin(), "editors/missing", true, "404"},
        {"redirect to http", server_.origin(), "editors/to-http", true, "not supported"},
        {"untrusted certificate", server_.origin(), "editors/good", false, "certificate"},
        {"name not in the certificate", "https://localhost:" + std::to_string(server_.port()), "editors/good", true, "subject name"},
        {"plain http site", "http://127.0.0.1:" + std::to_string(server_.port()), "editors/good", true, "not supported"},
        {"handshake never ends", "https://127.0.0.1:" + std::to_string(silent.port()), "editors/good", true, "timeout"},
        {"body stalls", server_.origin(), "editors/stalled", true, "too slow"},
    };
    // One entry for all paths, so the second fetch in each case needs the same per-digest mutex as
    // the failed one.
    const RemoteFile entry{digest_of(kBody), kBody.size()};
    for (const auto& c : cases) {
        ScratchDir here;
        CurlOptions options = trusting();
        if (!c.trust) options.test_trust_pem.clear();
        RemoteCache rc(std::make_unique<CurlClient>(options));
        rc.set_folder(here.path / "remote");
        auto start = std::chrono::steady_clock::now();
        kova::Result<kova::fw::Bytes> got = rc.fetch(manifest(c.site), c.rel, entry);
        // A ceiling well above the 3-second connect and 2-second low-speed limits; it catches a
        // hang without depending on exact timing.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.name;
        EXPECT_FALSE(got) << c.name;
        EXPECT_NE(got.error().message.find(c.error), std::string::npos) << c.name << ": " << got.error().message;
        // The folder is not made for a failed download.
        EXPECT_FALSE(fs::exists(here.path / "remote")) << c.name;

        // The digest's lock was released: a good answer for the same digest is served at once.
        if (!c.trust) continue;
        // Uses this test's server whatever site the case named. Were the mutex still held, this
        // call would block instead of returning an error. The untrusted case skips it, because the
        // same client would refuse this server again.
        kova::Result<kova::fw::Bytes> again = rc.fetch(manifest(), "editors/good", entry);
        ASSERT_TRUE(again) << c.name << ": " << again.error().message;
    }
    EXPECT_EQ(server_.hits("/x"), 0);  // the http redirect was not followed
}

// The redirect leads from the listed path to another path on the same https server. The body found
// there must still match the entry's length and digest.
TEST_F(HttpsFetch, RedirectsToHttpsAreFollowed) {
    server_.route(served_path("editors/moved"), redirect(301, server_.origin() + "/elsewhere/file"));
    server_.route("/elsewhere/file", ok(kBody));
    kova::Result<kova::fw::Bytes> got = cache()->fetch(manifest(), "editors/moved", {digest_of(kBody), kBody.size()});
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(text_of(*got), kBody);
}

// Ten threads ask for one digest through one cache. The first to get the digest's mutex downloads
// the file; the others wait for it and then read the kept copy, so the server sees a single
// request.
TEST_F(HttpsFetch, TenConcurrentRequestsMakeOneDownload) {
    const std::string rel = "editors/pdf/ocr/core/tesseract-core.wasm";
    // The 300 ms answer keeps the first download under way while the other threads arrive and
    // queue up.
    server_.route(served_path(rel), ok(kBody, std::chrono::milliseconds(300)));
    auto rc = cache();
    const RemoteFile entry{digest_of(kBody), kBody.size()};
    std::vector<std::thread> threads;
    // Each slot starts as a failure, so a thread that stored nothing would be noticed. The vector
    // is never resized and each thread writes only its own element, so the slots need no lock.
    std::vector<kova::Result<kova::fw::Bytes>> results(10, kova::fail("not fetched"));
    for (size_t i = 0; i < results.size(); ++i) threads.emplace_back([&, i] { results[i] = rc->fetch(manifest(), rel, entry); });
    // The results may be read only after every thread has been joined.
    for (auto& t : threads) t.join();
    for (const auto& r : results) {
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(text_of(*r), kBody);
    }
    EXPECT_EQ(server_.hits(served_path(rel)), 1);
}

// Follows the folder over two runs: the first fills it, the second reuses it and replaces one file
// changed in between. Hit counts show which requests were answered from the folder.
TEST_F(HttpsFetch, TheCacheServesLaterRunsWithoutARequest) {
    const std::string font = "wOF2 shared font";
    const std::string other = "a different file";
    // Four paths but three digests, since the two font paths have the same content and so share
    // one kept file.
    const std::string files = R"({"editors/hwp/studio/fonts/a.woff2":{"size":)" + std::to_string(font.size()) + R"(,"sha256":")" + digest_of(font) +
                              R"("},"editors/pdf/fonts/a-copy.woff2":{"size":)" + std::to_string(font.size()) + R"(,"sha256":")" + digest_of(font) +
                              R"("},"editors/pdf/empty.json":{"size":0,"sha256":")" + digest_of("") +
                              R"("},"editors/pdf/other.bin":{"size":)" + std::to_string(other.size()) + R"(,"sha256":")" + digest_of(other) + R"("}})";
    // The site ends in "/", which the parser removes; the requested paths would otherwise start
    // with "//v/".
    const std::string manifest_text = R"({"site":")" + server_.origin() + R"(/","build":"90211331e7","files":)" + files + "}";
    server_.route(served_path("editors/hwp/studio/fonts/a.woff2"), ok(font));
    server_.route(served_path("editors/pdf/fonts/a-copy.woff2"), ok(font));
    server_.route(served_path("editors/pdf/empty.json"), ok(""));
    server_.route(served_path("editors/pdf/other.bin"), ok(other));
    // Each call acts as a new start of the program: a new provider with no verified digests over
    // the same folder.
    auto run = [&] {
        auto table = std::make_unique<TableAssets>();
        table->files["/kova-remote.json"] = manifest_text;
        auto assets = std::make_unique<RemoteAssets>(std::move(table), std::make_unique<CurlClient>(trusting()));
        assets->note_local_folder(dir_.path);
        return assets;
    };
    // A cache file of the wrong length is a miss and gets replaced.
    fs::create_directories(dir_.path / "remote");
    // The temporary stream closes at the end of the statement, so the 5 bytes are on disk before
    // the first lookup. The entry asks for 16.
    std::ofstream(remote(digest_of(other))) << "short";

    {
        auto first = run();
        EXPECT_EQ(text_of(*first->get("/v/90211331e7/editors/hwp/studio/fonts/a.woff2")), font);
        EXPECT_EQ(text_of(*first->get("/v/90211331e7/editors/pdf/fonts/a-copy.woff2")), font);  // same digest
        EXPECT_TRUE(first->get("/v/90211331e7/editors/pdf/empty.json")->empty());
        EXPECT_EQ(text_of(*first->get("/v/90211331e7/editors/pdf/other.bin")), other);
    }
    // Four lookups, three downloads: the second font path finds the file kept for the first.
    EXPECT_EQ(server_.total_hits(), 3);
    EXPECT_EQ(server_.hits(served_path("editors/pdf/fonts/a-copy.woff2")), 0);
    // An empty file is kept like the others, so the next run need not ask for it.
    EXPECT_EQ(fs::file_size(remote(digest_of(""))), 0u);

    // A file of the right length whose content was changed is fetched again and replaced; the others
    // are served from the folder.
    std::string tampered = other;
    // Only the first letter changes case. The length stays 16, so the file passes the length check
    // and only its content gives it away.
    tampered[0] = 'A';
    std::ofstream(remote(digest_of(other)), std::ios::trunc) << tampered;

    // A new provider has verified nothing yet, so each kept file is checked against its digest
    // before it is first served.
    auto next = run();
    EXPECT_EQ(text_of(*next->get("/v/90211331e7/editors/hwp/studio/fonts/a.woff2")), font);
    EXPECT_EQ(text_of(*next->get("/v/90211331e7/editors/pdf/fonts/a-copy.woff2")), font);
    EXPECT_TRUE(next->get("/v/90211331e7/editors/pdf/empty.json")->empty());
    EXPECT_EQ(text_of(*next->get("/v/90211331e7/editors/pdf/other.bin")), other);
    EXPECT_EQ(server_.hits(served_path("editors/pdf/other.bin")), 2);
    // Three from the first run plus one for the changed file.
    EXPECT_EQ(server_.total_hits(), 4);
    std::ifstream kept(remote(digest_of(other)), std::ios::binary);
    // Reads the file itself: returning the right bytes would not prove that the changed copy was
    // replaced.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), other);
    // Checked once in the run: the next request is served from the folder without a download.
    EXPECT_EQ(text_of(*next->get("/v/90211331e7/editors/pdf/other.bin")), other);
    EXPECT_EQ(server_.total_hits(), 4);
}

// A download that passed its checks is returned even when it cannot be put in place under its
// final name.
TEST_F(HttpsFetch, ARenameFailureStillServesTheBytes) {
    const std::string rel = "editors/pdf/welcome.pdf";
    const RemoteFile entry{digest_of(kBody), kBody.size()};
    server_.route(served_path(rel), ok(kBody));
    // A non-empty folder under the cache name: the rename cannot replace it, and reading it is a miss.
    fs::create_directories(remote(entry.sha256) / "in-the-way");
    // One cache for both rounds, so the second download shows that a failed rename is not taken
    // for a kept file.
    auto rc = cache();
    for (int round = 1; round <= 2; ++round) {
        kova::Result<kova::fw::Bytes> got = rc->fetch(manifest(), rel, entry);
        ASSERT_TRUE(got) << got.error().message;
        EXPECT_EQ(text_of(*got), kBody);
        // The rename did not happen, so the complete download is still there under its temporary
        // name.
        EXPECT_EQ(fs::file_size(remote(entry.sha256 + ".part")), kBody.size());
        EXPECT_EQ(server_.hits(served_path(rel)), round);  // never cached, so downloaded again
    }
}

// Unlike a failed rename, a missing folder makes the whole fetch fail.
TEST_F(HttpsFetch, AFolderThatCannotBeMadeFailsTheFetch) {
    const std::string rel = "editors/pdf/welcome.pdf";
    server_.route(served_path(rel), ok(kBody));
    // A plain file takes the folder's name, so creating the directory fails whatever rights the
    // test runs with.
    std::ofstream(dir_.path / "remote") << "a file where the folder belongs";
    kova::Result<kova::fw::Bytes> got = cache()->fetch(manifest(), rel, {digest_of(kBody), kBody.size()});
    EXPECT_FALSE(got);
    // Only asks for some message, since the wording may come from the system.
    EXPECT_FALSE(got.error().message.empty());
    // The file in the way must be left alone.
    EXPECT_TRUE(fs::is_regular_file(dir_.path / "remote"));
}
