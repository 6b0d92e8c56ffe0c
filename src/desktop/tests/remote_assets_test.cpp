/*
 * Checks how RemoteAssets answers a key: from the table it wraps, else from a file listed in the
 * manifest, fetched through the client and kept in the received-files folder, else with nothing.
 * The earlier tests call the provider directly; the last two run it inside a fake app, which adds
 * the data folder setup and the worker threads. Ownership of the fakes moves into the provider, so
 * tests keep plain pointers to them for counting lookups and requests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "fake_app.hpp"
#include "fakes.hpp"
#include "remote_assets.hpp"

using namespace kova::desktop;
using namespace kova::desktop::test;

namespace {

// The explicit length 4 is needed because the literal starts with a zero byte, where the plain
// constructor would stop and give an empty string.
const std::string kWasm = std::string("\0asm", 4) + "remote engine";
const std::string kFont = "wOF2 font bytes";

std::string manifest_json(const std::string& files) {
    return R"({"site":"https://kova.example/","build":"B1","files":)" + files + "}";
}

// Relies on kWasm and kFont being defined above it: globals in one source file are initialized in
// order, so their sizes and digests are ready here. The shared entry is also in the table, with
// other content.
const std::string kFiles = R"({
    "editors/pdf/ocr/core/x.wasm":{"size":)" + std::to_string(kWasm.size()) + R"(,"sha256":")" + digest_of(kWasm) + R"("},
    "editors/hwp/studio/fonts/A.woff2":{"size":)" + std::to_string(kFont.size()) + R"(,"sha256":")" + digest_of(kFont) + R"("},
    "editors/shared.txt":{"size":6,"sha256":")" + digest_of("remote") + R"("}})";

const std::string kWasmUrl = "https://kova.example/v/B1/editors/pdf/ocr/core/x.wasm";

// One provider over a fresh table and folder, with the client's answers for the listed files.
struct Rig {
    // Passing no value leaves the manifest out of the table altogether, which is a different case
    // from a manifest that cannot be parsed.
    explicit Rig(std::optional<std::string> manifest = manifest_json(kFiles)) {
        auto t = std::make_unique<TableAssets>();
        t->files["/index.html"] = "<p>home</p>";
        t->files["/v/B1/editors/shared.txt"] = "table";
        if (manifest) t->files["/kova-remote.json"] = *manifest;
        // Taken before the move below; it stays valid for as long as assets, the new owner, lives.
        table = t.get();
        auto c = std::make_unique<FakeClient>();
        c->answers[kWasmUrl] = {{true, kWasm, {}}};
        c->answers["https://kova.example/v/B1/editors/hwp/studio/fonts/A.woff2"] = {{true, kFont, {}}};
        client = c.get();
        assets = std::make_unique<RemoteAssets>(std::move(t), std::move(c));
        // Without this step no listed file would be fetched.
        assets->note_local_folder(dir.path);
    }
    std::optional<std::string> get(const std::string& key) const {
        auto got = assets->get(key);
        return got ? std::optional<std::string>(text_of(*got)) : std::nullopt;
    }
    // Declared before assets, so the folder is removed only after the provider is gone.
    ScratchDir dir;
    TableAssets* table = nullptr;
    FakeClient* client = nullptr;
    std::unique_ptr<RemoteAssets> assets;
};

}  // namespace

// Leading slashes do not matter, be it none, one or three, but the rest of the key must match
// exactly, including upper and lower case, the build name and the end of the path. Each case also
// lists the URLs it may request, so a wrong key must not reach the client.
TEST(RemoteAssets, KeysAndWhatAnswersThem) {
    struct Case {
        const char* key;
        std::optional<std::string> answer;
        std::vector<std::string> urls;  // fetched, in order
    };
    const std::vector<Case> cases = {
        {"/v/B1/editors/pdf/ocr/core/x.wasm", kWasm, {kWasmUrl}},
        {"///v/B1/editors/pdf/ocr/core/x.wasm", kWasm, {kWasmUrl}},
        {"v/B1/editors/pdf/ocr/core/x.wasm", kWasm, {kWasmUrl}},
        {"/v/B1/editors/hwp/studio/fonts/A.woff2", kFont, {"https://kova.example/v/B1/editors/hwp/studio/fonts/A.woff2"}},
        {"/v/B1/Editors/pdf/ocr/core/x.wasm", std::nullopt, {}},
        {"/v/B1/editors/pdf/ocr/core/X.wasm", std::nullopt, {}},
        {"/V/B1/editors/pdf/ocr/core/x.wasm", std::nullopt, {}},
        {"/v/b1/editors/pdf/ocr/core/x.wasm", std::nullopt, {}},
        {"/v/B2/editors/pdf/ocr/core/x.wasm", std::nullopt, {}},
        {"/editors/pdf/ocr/core/x.wasm", std::nullopt, {}},
        {"/v/B1/editors/pdf/ocr/core/x.wasm/", std::nullopt, {}},
        {"/v/B1/editors/pdf/ocr/core/x.wasm.html", std::nullopt, {}},
        {"/v/B1/", std::nullopt, {}},
        {"/v/B1", std::nullopt, {}},
        {"/v/", std::nullopt, {}},
        {"", std::nullopt, {}},
        {"/v/B1/editors/shared.txt", "table", {}},  // the table wins over the manifest
        {"/index.html", "<p>home</p>", {}},
    };
    for (const auto& c : cases) {
        // A new rig for each case: the first three keys share one digest, and a kept file would
        // hide the later requests.
        Rig rig;
        EXPECT_EQ(rig.get(c.key), c.answer) << c.key;
        EXPECT_EQ(rig.client->requested, c.urls) << c.key;
    }
}

// A key found in the table needs no manifest. Three misses read it once, so the outcome of that
// read is kept.
TEST(RemoteAssets, TheManifestIsReadOnceAndOnlyOnAMiss) {
    Rig rig;
    EXPECT_TRUE(rig.get("/index.html"));
    EXPECT_EQ(rig.table->manifest_reads, 0);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(rig.get("/nowhere"));
    EXPECT_EQ(rig.table->manifest_reads, 1);
}

// Covers no manifest, broken JSON, an empty list, a list of the wrong type and a missing build. In
// each case the table still answers its own keys and the client is left alone.
TEST(RemoteAssets, WithoutUsableManifestOrFilesNothingIsFetched) {
    const std::vector<std::optional<std::string>> manifests = {
        std::nullopt, std::string("not json"), manifest_json("{}"), manifest_json("[]"),
        std::string(R"({"site":"https://kova.example","files":)" + kFiles + "}"),
    };
    for (const auto& m : manifests) {
        Rig rig(m);
        EXPECT_FALSE(rig.get("/v/B1/editors/pdf/ocr/core/x.wasm")) << m.value_or("(none)");
        EXPECT_FALSE(rig.get("/v/B1/editors/hwp/studio/fonts/A.woff2"));
        EXPECT_EQ(rig.get("/v/B1/editors/shared.txt"), "table");
        EXPECT_EQ(rig.client->count(), 0u);
    }
}

// The first request fails and the second succeeds, since the client uses its answers in turn. A
// failure must not be stored as the file's final state.
TEST(RemoteAssets, AFailedFetchIsNotRememberedAndTheNextRequestTriesAgain) {
    Rig rig;
    rig.client->answers[kWasmUrl] = {{false, {}, "Could not connect to server"}, {true, kWasm, {}}};
    EXPECT_FALSE(rig.get("/v/B1/editors/pdf/ocr/core/x.wasm"));
    // The failed attempt must not even create the folder.
    EXPECT_FALSE(std::filesystem::exists(rig.dir.path / "remote"));
    EXPECT_EQ(rig.get("/v/B1/editors/pdf/ocr/core/x.wasm"), kWasm);
    EXPECT_EQ(rig.client->count(), 2u);
    EXPECT_TRUE(std::filesystem::exists(rig.dir.path / "remote" / digest_of(kWasm)));
    // Cached now: no third request.
    EXPECT_EQ(rig.get("/v/B1/editors/pdf/ocr/core/x.wasm"), kWasm);
    EXPECT_EQ(rig.client->count(), 2u);
}

// The manifest lists the file, but note_local_folder() has not been called. The lookup gives
// nothing and sends no request, as there is no place to keep the download.
TEST(RemoteAssets, BeforeTheFolderIsKnownNothingIsFetched) {
    auto table = std::make_unique<TableAssets>();
    table->files["/kova-remote.json"] = manifest_json(kFiles);
    auto client = std::make_unique<FakeClient>();
    FakeClient* seen = client.get();
    RemoteAssets assets(std::move(table), std::move(client));
    EXPECT_FALSE(assets.received_folder());
    EXPECT_FALSE(assets.get("/v/B1/editors/pdf/ocr/core/x.wasm"));
    EXPECT_EQ(seen->count(), 0u);
}

// Remote files do not show up in the listing: only the table's three keys do, in the sorted order
// of its map. The manifest is an ordinary table entry and is listed too.
TEST(RemoteAssets, ListingAndPagePolicyAreTheTablesOwn) {
    Rig rig;
    std::vector<std::string> keys;
    rig.assets->iter([&](std::string_view key, std::span<const uint8_t>) { keys.emplace_back(key); });
    EXPECT_EQ(keys, (std::vector<std::string>{"/index.html", "/kova-remote.json", "/v/B1/editors/shared.txt"}));
    auto sources = rig.assets->page_csp_sources("/index.html");
    ASSERT_EQ(sources.size(), 1u);
    // This text is made by TableAssets from the key, so it proves that the call was passed on.
    EXPECT_EQ(sources[0].text, "'sha256-/index.html'");

    EmptyAssets empty;
    EXPECT_FALSE(empty.get("/index.html"));
    EXPECT_TRUE(empty.page_csp_sources("/index.html").empty());
    int entries = 0;
    empty.iter([&](std::string_view, std::span<const uint8_t>) { ++entries; });
    EXPECT_EQ(entries, 0);
}

// The provider in the slot is replaced by one that owns it. The page still being found shows that
// the old table was kept inside.
TEST(RemoteAssets, InstallingWrapsTheContextsProvider) {
    auto table = std::make_unique<TableAssets>();
    table->files["/index.html"] = "<p>home</p>";
    std::unique_ptr<kova::fw::AssetProvider> slot = std::move(table);
    install_remote_assets(slot);
    // The cast gives null if the slot still holds the bare table.
    ASSERT_NE(dynamic_cast<RemoteAssets*>(slot.get()), nullptr);
    EXPECT_EQ(text_of(*slot->get("/index.html")), "<p>home</p>");
}

namespace {

// XDG_DATA_HOME pointed at a folder for one test.
class DataHome {
public:
    explicit DataHome(const std::filesystem::path& path) {
        // Copied before the change, because setenv may invalidate the pointer that getenv
        // returned.
        if (const char* v = std::getenv("XDG_DATA_HOME")) old_ = v;
        set(path);
    }
    // A variable that was not set before is removed again, not left behind as an empty one.
    ~DataHome() {
        if (old_) ::setenv("XDG_DATA_HOME", old_->c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
    }
    void set(const std::filesystem::path& path) { ::setenv("XDG_DATA_HOME", path.c_str(), 1); }

private:
    std::optional<std::string> old_;
};

}  // namespace

// The folder comes from XDG_DATA_HOME during the app's setup. A second setup under another home
// must not move it, since the first folder given stays.
TEST(RemoteAssets, SetupNotesTheFolderOnceAndCreatesNothing) {
    ScratchDir dir;
    // Has to come before the app, whose setup reads the variable.
    DataHome home(dir.path / "first");
    RemoteAssets* assets = nullptr;
    kova::fw::test::FakeApp app([&](kova::fw::AppBuilder& b) {
        auto a = std::make_unique<RemoteAssets>(std::make_unique<TableAssets>(), std::make_unique<FakeClient>());
        assets = a.get();
        b.assets(std::move(a));
    });
    const auto first = dir.path / "first" / "com.veltrima.suite" / "remote";
    EXPECT_EQ(assets->received_folder(), first);
    home.set(dir.path / "second");
    // Runs the setup again through the fake app's sync(), now with the second home in the
    // environment.
    app.fake->sync([&] { app.app->assets().setup(*app.app); });
    EXPECT_EQ(assets->received_folder(), first);
    // Noting the folder only stores a path; nothing is created on disk.
    EXPECT_FALSE(std::filesystem::exists(first));
}

// Holds one download open inside the client and checks that the app goes on working meanwhile,
// then lets it finish and checks the answer.
TEST(RemoteAssets, ServedThroughThePageServerWithoutHoldingTheMainThread) {
    ScratchDir dir;
    DataHome home(dir.path);
    FakeClient* client = nullptr;
    kova::fw::test::FakeApp app([&](kova::fw::AppBuilder& b) {
        auto table = std::make_unique<TableAssets>();
        table->files["/index.html"] = "<p>home</p>";
        table->files["/kova-remote.json"] = manifest_json(kFiles);
        auto c = std::make_unique<FakeClient>();
        c->answers[kWasmUrl] = {{true, kWasm, {}}};
        client = c.get();
        // With three threads, one can sit in the held download while others are free for the index
        // page.
        b.assets(std::make_unique<RemoteAssets>(std::move(table), std::move(c))).runtime_threads(3);
    });

    // Switched on before the request, so the download cannot finish early.
    client->hold(true);
    auto pending = app.fake->request_asset("/v/B1/editors/pdf/ocr/core/x.wasm");
    // Makes sure the download has really reached the client before the checks below.
    client->wait_for_requests(1);
    // The download waits on a worker; the main loop and the other workers still answer.
    EXPECT_EQ(app.fake->sync([] { return 7; }), 7);
    auto home_page = app.fake->request_asset("/index.html").get();
    ASSERT_TRUE(home_page);
    EXPECT_EQ(home_page->served_key, "/index.html");
    // Must come before pending.get(), which would otherwise wait forever.
    client->hold(false);

    auto served = pending.get();
    ASSERT_TRUE(served);
    EXPECT_EQ(served->served_key, "/v/B1/editors/pdf/ocr/core/x.wasm");
    EXPECT_EQ(served->content_type, "application/wasm");
    EXPECT_EQ(text_of(served->body), kWasm);

    // A listed file that cannot be fetched ends as the index page, after one request for it alone.
    auto font = app.fake->request_asset("/v/B1/editors/hwp/studio/fonts/A.woff2").get();
    ASSERT_TRUE(font);
    EXPECT_EQ(font->served_key, "/index.html");
    // One request for the engine and one for the font, which has no canned answer here and
    // therefore fails.
    EXPECT_EQ(client->count(), 2u);
}
