// Save-as and the open dialog with a scripted dialog facility: what each dialog is asked to show, who owns
// it, and what a choice writes and records.
#include <sys/stat.h>

#include <filesystem>

#include "plugin_app.hpp"

using namespace kova::native;
using namespace kova::native::test;
namespace fs = std::filesystem;

namespace {

// The refusal for a save source outside the app's temp folder, and also for one that does not
// exist.
const std::string kNoSource = "앱 임시 폴더 밖의 파일은 저장 원본으로 쓰지 않습니다";

using Filters = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Turns the filters into pairs and vectors, which compare with == and which the test library can
// print when a check fails.
Filters filters_of(const DialogRequest& r) {
    Filters out;
    for (const auto& f : r.filters) out.emplace_back(f.name, f.extensions);
    return out;
}

class Dialogs : public PluginApp {
protected:
    // Uses EXPECT because ASSERT cannot stand in a function that returns a value; the empty
    // request keeps the test from reading the back of an empty list.
    DialogRequest last_request() {
        auto shown = dialogs->shown();
        EXPECT_FALSE(shown.empty());
        return shown.empty() ? DialogRequest{} : shown.back().request;
    }
    void open_window(const std::string& label) {
        kova::fw::WindowOptions o;
        o.label = label;
        auto created = app->app->create_window(o);
        // A failure here leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(created.ok()) << created.error().message;
    }
};

TEST_F(Dialogs, SaveAsOffersTheNameAndAFilterForItsExtension) {
    std::string from = source("doc");
    struct {
        Json name;
        std::string file_name;
        Filters filters;
    } cases[] = {
        {"보고서.docx", "보고서.docx", {{"DOCX", {"docx"}}}},
        {"a.tar.gz", "a.tar.gz", {{"GZ", {"gz"}}}},
        {"x.DocX", "x.DocX", {{"DOCX", {"DocX"}}}},
        {"x.", "x.", {{"", {""}}}},
        {"noext", "noext", {}},
        {nullptr, "document", {}},
        {"", "document", {}},
        {5, "document", {}},
    };
    // The extension is the text after the last dot: "a.tar.gz" gives "gz". The label is in
    // capitals but the extension keeps its case. "x." has an empty extension and still gets a
    // filter, "noext" has none, and a missing, empty or non-string name becomes "document".
    for (const auto& c : cases) {
        Json payload{{"path", from}, {"mime", "ignored"}};
        if (!c.name.is_null()) payload["name"] = c.name;
        // No answer was scripted, so the dialog counts as dismissed; the request it was shown can
        // be read all the same.
        expect_error(call("save_as", payload), "cancelled", c.name.dump());
        DialogRequest r = last_request();
        EXPECT_TRUE(dialogs->shown().back().save);
        EXPECT_EQ(r.file_name, c.file_name) << c.name.dump();
        EXPECT_EQ(filters_of(r), c.filters) << c.name.dump();
        EXPECT_EQ(r.start_folder, std::nullopt);
        EXPECT_EQ(r.title, std::nullopt);
    }
    EXPECT_EQ(read_file(from), "doc");
    EXPECT_TRUE(allowed().keys().empty());  // a dismissed dialog records nothing
}

TEST_F(Dialogs, SaveAsStartsInAnExistingFolderOnlyAndInAShareOnlyWhenSomethingInsideWasHandedOver) {
    std::string from = source("doc");
    std::string docs = tree.dir("docs");
    std::string file = tree.file("docs/a.docx", "a");
    std::string share = "/" + docs;  // two leading slashes: a share to the rules, the same folder to Linux
    std::string other = "/" + tree.dir("other");
    struct {
        // Runs just before its case. The register keeps what earlier cases added, so the order
        // matters: the share is refused first and offered only after a key inside it was added.
        std::function<void()> before;
        std::string dir;
        std::optional<std::string> start;
    } cases[] = {
        {{}, docs, docs},
        {{}, "file://" + docs, docs},
        {{}, file, std::nullopt},
        {{}, tree.root + "/nowhere", std::nullopt},
        {{}, share, std::nullopt},
        {[&] { allowed().add_key(other); }, other, std::nullopt},  // the folder itself, nothing inside it
        {[&] { allowed().add_key(share + "/a.docx"); }, share, share},
        {{}, "file://localhost" + docs, docs},
    };
    for (const auto& c : cases) {
        if (c.before) c.before();
        expect_error(call("save_as", Json{{"path", from}, {"dir", c.dir}}), "cancelled", c.dir);
        // A file, a missing folder or a share that is not admitted leaves the start folder unset;
        // the dialog still opens and the save is not refused.
        EXPECT_EQ(last_request().start_folder, c.start) << c.dir;
    }
}

TEST_F(Dialogs, SaveAsCopiesToTheChoiceAndAnswersItsCanonicalPath) {
    std::string from = source("saved bytes");
    tree.dir("out");
    tree.link("via-link", tree.root + "/out");

    // Scripts the choice for the next dialog; the file does not exist yet, only its folder.
    dialogs->answer(tree.root + "/out/새 문서.docx");
    auto r = call("save_as", Json{{"path", from}, {"name", "새 문서.docx"}});
    ASSERT_EQ(r.kind, kova::fw::Reply::Kind::Json) << r.error;
    // Worked out after the save, since the path can be resolved only once the file is there.
    std::string canonical = tree.canonical(tree.root + "/out/새 문서.docx");
    // Compared as text and not as JSON values, so the order of the keys counts: "name" comes
    // before "uri".
    EXPECT_EQ(r.json.dump(), Json({{"name", "새 문서.docx"}, {"uri", canonical}}).dump());
    EXPECT_EQ(r.json.dump().rfind("{\"name\":", 0), 0u);
    EXPECT_EQ(read_file(canonical), "saved bytes");
    EXPECT_EQ(read_file(from), "saved bytes");
    // A saved file is recorded both as a path and as a key, so the page can open it again without
    // another pick.
    EXPECT_TRUE(allowed().is_allowed_path(canonical));
    EXPECT_TRUE(allowed().is_allowed_key(canonical));

    // Links in the chosen path are resolved in the answer.
    dialogs->answer(tree.root + "/via-link/b.docx");
    r = call("save_as", Json{{"path", from}});
    ASSERT_EQ(r.kind, kova::fw::Reply::Kind::Json) << r.error;
    // The choice went through "via-link", but the answer names "out", the folder the link points
    // to.
    EXPECT_EQ(r.json["uri"], tree.canonical(tree.root + "/out") + "/b.docx");

    // Replacing a file the user confirmed keeps its permission bits.
    std::string existing = tree.file("out/old.docx", "old");
    ::chmod(existing.c_str(), 0600);
    dialogs->answer(existing);
    ASSERT_EQ(call("save_as", Json{{"path", from}}).kind, kova::fw::Reply::Kind::Json);
    EXPECT_EQ(read_file(existing), "saved bytes");
    struct stat st {};
    ::stat(existing.c_str(), &st);
    // The new content must arrive under the old mode: a fresh file would get its bits from the
    // umask and could open a private document to others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No working file with this ending may stay beside the saved ones.
    for (const auto& e : fs::directory_iterator(tree.root + "/out")) EXPECT_FALSE(e.path().string().ends_with(".kova-saving"));
}

TEST_F(Dialogs, SaveAsFailures) {
    std::string from = source("doc");
    std::string outside = tree.file("docs/outside.bin", "x");
    dialogs->answer(tree.root + "/docs/never.docx");
    expect_error(call("save_as", Json::object()), "path 가 없습니다");
    expect_error(call("save_as", Json{{"path", outside}}), kNoSource);
    expect_error(call("save_as", Json{{"path", tree.temp + "/tmp/none"}}), kNoSource);
    // The source is checked first, so the user is not asked for a place when there is nothing that
    // may be saved.
    EXPECT_TRUE(dialogs->shown().empty());  // refused before any dialog

    // A copy for the comparison at the end: a save that fails after the choice must not admit the
    // chosen path.
    auto keys = allowed().keys();
    dialogs->answer(tree.root + "/missing/a.docx");
    // The chosen folder does not exist; the system's own message reaches the page unchanged.
    expect_error(call("save_as", Json{{"path", from}}), "No such file or directory (os error 2)", "copy fails");
    std::string locked = tree.file("docs/locked.docx", "locked");
    ::chmod(locked.c_str(), 0444);
    dialogs->answer(locked);
    // Renaming over a read-only file needs write permission on the folder alone, so the refusal
    // has to come from the mode of the file itself.
    expect_error(call("save_as", Json{{"path", from}}), "Permission denied (os error 13)", "read-only choice");
    EXPECT_EQ(read_file(locked), "locked");
    EXPECT_EQ(allowed().keys(), keys);  // nothing recorded
}

TEST_F(Dialogs, PickFileFiltersFromTheAcceptList) {
    struct {
        Json accept;
        std::vector<std::string> documents;  // empty: no "문서" filter
    } cases[] = {
        {" .DOCX ", {"docx"}},
        {"..md", {"md"}},
        {". docx", {" docx"}},  // white space after the dot stays
        {"*,image/*,", {}},
        {".docx,.docx,.pdf,.docx", {"docx", "pdf", "docx"}},
        {".hwp,.hwpx,.hml,application/xml,text/xml", {"hwp", "hwpx", "hml"}},
        {"", {}},
        {nullptr, {}},
        {7, {}},
    };
    for (const auto& c : cases) {
        Json payload = Json::object();
        if (!c.accept.is_null()) payload["accept"] = c.accept;
        expect_error(call("pick_file", payload), "cancelled", c.accept.dump());
        Filters want;
        if (!c.documents.empty()) want.emplace_back("문서", c.documents);
        // The filter for every file comes last and is there even when no extension was usable, so
        // the user can still reach any file.
        want.emplace_back("모든 파일", std::vector<std::string>{"*"});
        DialogRequest r = last_request();
        EXPECT_FALSE(dialogs->shown().back().save);
        EXPECT_EQ(filters_of(r), want) << c.accept.dump();
        EXPECT_EQ(r.file_name, std::nullopt);
        EXPECT_EQ(r.start_folder, std::nullopt);
    }
}

TEST_F(Dialogs, PickFileAnswersThePathAsTheDialogGaveItAndRecordsIt) {
    std::string file = tree.file("docs/picked.bin", "p");
    // The "/./" makes the spelling differ from the canonical path, so the checks below can tell
    // which form went where.
    std::string spelled = tree.root + "/docs/./picked.bin";
    dialogs->answer(spelled);
    auto r = call("pick_file", Json{{"accept", ".bin"}});
    ASSERT_EQ(r.kind, kova::fw::Reply::Kind::Json) << r.error;
    EXPECT_EQ(r.json, (Json{{"uri", spelled}}));
    // The key follows the dialog's spelling and the path entry the resolved file. The import at
    // the end needs this: it sends back the uri exactly as it was answered.
    EXPECT_TRUE(allowed().is_allowed_key(spelled));
    EXPECT_TRUE(allowed().is_allowed_path(tree.canonical(file)));
    EXPECT_EQ(call("import_uri", Json{{"uri", spelled}}).kind, kova::fw::Reply::Kind::Json);
}

TEST_F(Dialogs, TheFocusedWindowOwnsTheDialogElseMain) {
    std::string from = source("doc");
    auto owner_of_next = [&](const std::string& command) {
        // save_as needs a valid source to get as far as its dialog, while pick_file opens one
        // without any argument.
        Json payload = command == "save_as" ? Json{{"path", from}} : Json::object();
        expect_error(call(command, payload), "cancelled", command);
        return last_request().owner;
    };
    EXPECT_EQ(owner_of_next("pick_file"), std::nullopt);  // no window at all
    open_window("doc-1");
    EXPECT_EQ(owner_of_next("save_as"), std::nullopt);  // no focus and no "main"
    open_window("main");
    open_window("doc-2");
    // Two other windows are open but none has the focus, so the owner is chosen by the label
    // "main", not by the order of opening.
    EXPECT_EQ(owner_of_next("pick_file"), "main");
    app->app->focus("doc-2");
    EXPECT_EQ(owner_of_next("save_as"), "doc-2");
    EXPECT_EQ(owner_of_next("pick_file"), "doc-2");
    app->app->destroy("doc-2");
    // The window that had the focus is gone; its label must not be handed to the dialog as an
    // owner.
    EXPECT_EQ(owner_of_next("pick_file"), "main");
}

}  // namespace
