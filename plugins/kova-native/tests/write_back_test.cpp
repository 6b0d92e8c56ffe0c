// Writing a saved document back over its file, on real files: the checks in their order, the replacement
// through the temporary file beside the target, and what a failure leaves behind.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "desktop/write_back.hpp"
#include "plugin_app.hpp"

using namespace kova::native;
using namespace kova::native::test;
namespace fw = kova::fw;
namespace fs = std::filesystem;

namespace {

const std::string kNoSource = "앱 임시 폴더 밖의 파일은 저장 원본으로 쓰지 않습니다";
const std::string kNoTarget = "이 위치에는 저장할 수 없습니다: ";
const std::string kTempFailed = "임시 파일을 쓰지 못했습니다: ";
const std::string kBusy = "다른 프로그램이 파일을 쓰고 있거나 읽기 전용입니다";

mode_t mode_of(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

bool saving_files_in(const std::string& folder) {
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().ends_with(".kova-saving")) return true;
    return false;
}

class WriteBack : public PluginApp {
protected:
    fw::Reply write_back(const std::string& uri, const std::string& from) { return call("export_to_uri", Json{{"uri", uri}, {"path", from}}); }
    // The document as the page opened it from the recent list: the file record entered it in the register.
    std::string opened(const std::string& rel, const std::string& content) {
        std::string path = tree.file(rel, content);
        remember_recent_path(*app->app, path);
        auto r = call("import_uri", Json{{"uri", path}});
        EXPECT_EQ(r.kind, fw::Reply::Kind::Json) << r.error;
        return tree.canonical(path);
    }
    // A save's copy as the host's write_temp leaves it.
    std::string save_copy(const std::string& name, const std::string& content) {
        return tree.file("data/com.veltrima.suite/out/" + std::to_string(1700000000000 + ++copies_) + "/" + name, content);
    }
    int copies_ = 0;
};

TEST(TemporaryPath, BesideTheTarget) {
    struct {
        std::string target;
        std::optional<std::string> temp;
    } cases[] = {
        {"/d/report.docx", "/d/.~report.docx.kova-saving"},
        {"/d/report.docx/", "/d/.~report.docx.kova-saving"},
        {"/d/./x/./a.md", "/d/x/.~a.md.kova-saving"},
        {"/d/x/..", "/d/x/.~document.kova-saving"},
        {"/a.md", "/.~a.md.kova-saving"},
        {"a.md", "./.~a.md.kova-saving"},
        {"/d/\xFF.md", "/d/.~\xEF\xBF\xBD.md.kova-saving"},
        {"/", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(temporary_path_for(c.target), c.temp) << c.target;
}

TEST_F(WriteBack, RefusalsComeInOrderAndTouchNothing) {
    std::string target = opened("docs/report.docx", "old");
    std::string inside = source("new");
    std::string outside = tree.file("docs/outside.bin", "new");
    std::string missing = tree.root + "/docs/missing.docx";
    struct {
        Json payload;
        std::string error;
    } cases[] = {
        {Json::object(), "uri 가 없습니다"},
        {nullptr, "uri 가 없습니다"},
        {Json{{"uri", ""}, {"path", inside}}, "uri 가 없습니다"},
        {Json{{"uri", 5}, {"path", inside}}, "uri 가 없습니다"},
        {Json{{"uri", target}}, "path 가 없습니다"},
        {Json{{"uri", target}, {"path", ""}}, "path 가 없습니다"},
        // The source is looked at first, even when the target would be refused too.
        {Json{{"uri", missing}, {"path", outside}}, kNoSource},
        {Json{{"uri", target}, {"path", tree.temp + "/tmp/none"}}, kNoSource},
        {Json{{"uri", target}, {"path", "//srv/share/src"}}, kNoSource},
        {Json{{"uri", missing}, {"path", inside}}, kNoTarget + missing},
        {Json{{"uri", "file://" + tree.root + "/docs/new%20one.docx"}, {"path", inside}}, kNoTarget + tree.root + "/docs/new one.docx"},
        // A share is accepted only by key, even when its canonical path is recorded.
        {Json{{"uri", "/" + target}, {"path", inside}}, kNoTarget + "/" + target},
        {Json{{"uri", "//srv/share/a.docx"}, {"path", inside}}, kNoTarget + "//srv/share/a.docx"},
    };
    for (const auto& c : cases) expect_error(call("export_to_uri", c.payload), c.error, c.payload.dump());
    EXPECT_EQ(read_file(target), "old");
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_FALSE(saving_files_in(tree.root + "/docs"));
}

TEST_F(WriteBack, ReplacesTheBytesKeepsTheBitsAndRecordsTheTarget) {
    std::string target = opened("docs/report.docx", "old content");
    ::chmod(target.c_str(), 0640);
    std::string from = source("new");
    expect_empty_object(write_back("file://" + target, from), "by file URI");
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(mode_of(target), 0640u);
    EXPECT_EQ(read_file(from), "new");  // copied, not moved
    EXPECT_FALSE(saving_files_in(tree.root + "/docs"));

    // Accepted by its canonical path alone, spelled another way.
    std::string exact = tree.file("docs/exact.docx", "x");
    allowed().allow_path(tree.canonical(exact));
    expect_empty_object(write_back(tree.root + "/docs/./exact.docx", source("exact")), "canonical");
    EXPECT_EQ(read_file(exact), "exact");

    // A target chosen before is accepted by key even after it was deleted: it is created anew, with the
    // bits a new file gets, and recorded.
    std::string gone = tree.root + "/docs/gone.docx";
    allowed().add_key(gone);
    mode_t mask = ::umask(027);
    auto r = write_back(gone, source("again"));
    ::umask(mask);
    expect_empty_object(r, "new file");
    EXPECT_EQ(read_file(gone), "again");
    EXPECT_EQ(mode_of(gone), 0640u);
    EXPECT_TRUE(allowed().is_allowed_path(tree.canonical(gone)));

    // A share spelling recorded by key reaches the same file here.
    std::string net = "/" + tree.root + "/docs/net.docx";
    allowed().add_key(net);
    expect_empty_object(write_back(net, source("net")), "network by key");
    EXPECT_EQ(read_file(tree.root + "/docs/net.docx"), "net");
    EXPECT_FALSE(saving_files_in(tree.root + "/docs"));
}

TEST_F(WriteBack, FailuresLeaveTheTargetAsItWas) {
    std::string from = source("new");

    std::string vanished = tree.root + "/docs/removed/a.docx";
    allowed().add_key(vanished);
    expect_error(write_back(vanished, from), kTempFailed + "No such file or directory (os error 2)", "folder removed");
    EXPECT_FALSE(fs::exists(vanished));

    // No write permission bit: the file is read-only and stays as it is.
    std::string locked = opened("docs/locked.docx", "locked");
    ::chmod(locked.c_str(), 0444);
    expect_error(write_back(locked, from), kBusy, "read-only file");
    EXPECT_EQ(read_file(locked), "locked");

    // The rename fails otherwise: the system's text, and the temporary file is gone.
    std::string folder = tree.dir("docs/folder.docx");
    allowed().add_key(folder);
    expect_error(write_back(folder, from), "Is a directory (os error 21)", "folder target");
    EXPECT_TRUE(fs::is_directory(folder));

    allowed().add_key("/");
    expect_error(write_back("/", from), "저장할 폴더가 없습니다", "root");
    EXPECT_FALSE(saving_files_in(tree.root + "/docs"));
}

TEST_F(WriteBack, WhatLiesAtTheTemporaryNameCannotRedirectTheWrite) {
    std::string target = opened("docs/report.docx", "old");
    std::string temp = tree.root + "/docs/.~report.docx.kova-saving";
    std::string victim = tree.file("elsewhere/victim.txt", "victim");

    fs::create_symlink(victim, temp);
    expect_empty_object(write_back(target, source("through a link")), "planted link");
    EXPECT_EQ(read_file(victim), "victim");
    EXPECT_EQ(read_file(target), "through a link");
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));

    // One left behind by an earlier attempt of ours.
    tree.file("docs/.~report.docx.kova-saving", "stale");
    expect_empty_object(write_back(target, source("after stale")), "stale file");
    EXPECT_EQ(read_file(target), "after stale");
    EXPECT_FALSE(fs::exists(temp));

    // Another user's file there is neither written nor removed.
    if (::geteuid() == 0) {
        tree.file("docs/.~report.docx.kova-saving", "theirs");
        ASSERT_EQ(::chown(temp.c_str(), 65534, 65534), 0);
        expect_error(write_back(target, source("blocked")), kTempFailed + "File exists (os error 17)", "foreign file");
        EXPECT_EQ(read_file(temp), "theirs");
        EXPECT_EQ(read_file(target), "after stale");
    }
}

TEST_F(WriteBack, ThroughALinkTheLinkedFileIsReplacedAndTheLinkKept) {
    std::string real = tree.file("real/real.md", "old");
    std::string link = tree.link("desk/link.md", "../real/real.md");
    remember_picked_path(*app->app, link);  // named on the command line
    ASSERT_EQ(call("import_uri", Json{{"uri", link}}).kind, fw::Reply::Kind::Json);
    expect_empty_object(write_back(link, source("new")), "through the link");
    EXPECT_EQ(read_file(real), "new");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "../real/real.md");
    EXPECT_FALSE(saving_files_in(tree.root + "/desk"));
    EXPECT_FALSE(saving_files_in(tree.root + "/real"));

    // Pointed since at a file the user never handed over, or at nothing: refused, nothing written.
    const std::string refusal = "링크가 가리키는 파일에는 저장할 수 없습니다: " + link;
    std::string victim = tree.file("elsewhere/victim.md", "victim");
    for (const std::string& to : {victim, tree.root + "/elsewhere/nothing.md"}) {
        fs::remove(link);
        fs::create_symlink(to, link);
        auto r = write_back(link, source("redirected"));
        expect_error(r, refusal, to);
        EXPECT_EQ(r.code, "not-allowed");
        EXPECT_TRUE(fs::is_symlink(link));
    }
    EXPECT_EQ(read_file(victim), "victim");
    EXPECT_FALSE(fs::exists(tree.root + "/elsewhere/nothing.md"));
}

TEST_F(WriteBack, ANulByteInAPathIsRefusedRawOrEscaped) {
    std::string secret = tree.file("home/.bashrc", "rc");
    remember_recent_path(*app->app, secret);  // even a file of the recent list
    for (const std::string& uri : {secret + std::string("\0.md", 4), "file://" + secret + "%00.md"}) {
        auto r = call("import_uri", Json{{"uri", uri}});
        EXPECT_EQ(r.kind, fw::Reply::Kind::Error) << uri;
        EXPECT_EQ(r.code, "not-allowed");
    }
    EXPECT_FALSE(allowed().is_allowed_path(tree.canonical(secret)));

    // A document the user did open is not reached through a longer name either.
    std::string doc = opened("docs/notes.md", "old");
    std::string longer = doc + std::string("\0.md", 4);
    allowed().add_key(longer);
    auto r = write_back(longer, source("new"));
    expect_error(r, kNoTarget + longer);
    EXPECT_EQ(r.code, "not-allowed");
    expect_error(write_back(doc, source("new") + std::string("\0", 1)), kNoSource);
    EXPECT_EQ(read_file(doc), "old");
}

TEST_F(WriteBack, FailuresNameTheirKind) {
    std::string vanished = tree.root + "/docs/removed/a.docx";
    allowed().add_key(vanished);
    EXPECT_EQ(write_back(vanished, source("x")).code, "no-folder");
    std::string locked = opened("docs/locked.docx", "locked");
    ::chmod(locked.c_str(), 0444);
    auto r = write_back(locked, source("x"));
    EXPECT_EQ(r.error, kBusy);  // the text stays what it was
    EXPECT_EQ(r.code, "read-only");
    EXPECT_EQ(write_back(tree.root + "/docs/never.docx", source("x")).code, "not-allowed");
    EXPECT_EQ(write_back(locked, tree.file("docs/x.bin")).code, "bad-source");
    EXPECT_EQ(write_back_error_code({WriteFailure::Stage::Copy, ENOSPC}), "disk-full");
    EXPECT_EQ(write_back_error_code({WriteFailure::Stage::Copy, EIO}), "write-failed");
}

TEST_F(WriteBack, ACopyLeftByAKilledSaveGoesWhenTheDocumentIsOpened) {
    std::string doc = tree.file("docs/notes.md", "whole");
    tree.file("docs/.~notes.md.kova-saving", "half");
    tree.file("docs/.~other.md.kova-saving", "another document's");
    opened("docs/notes.md", "whole");
    EXPECT_FALSE(fs::exists(tree.root + "/docs/.~notes.md.kova-saving"));
    EXPECT_TRUE(fs::exists(tree.root + "/docs/.~other.md.kova-saving"));
    EXPECT_EQ(read_file(doc), "whole");
}

TEST_F(WriteBack, TheSavesCopyGoesOnceTheSaveEnds) {
    std::string doc = opened("docs/report.docx", "old");
    std::string written = save_copy("report.docx", "new");
    expect_empty_object(write_back(doc, written));
    EXPECT_FALSE(fs::exists(fs::path(written).parent_path()));

    // A failed write back keeps it: the page goes on to the save-as dialog with it.
    ::chmod(doc.c_str(), 0444);
    std::string kept = save_copy("report.docx", "newer");
    EXPECT_EQ(write_back(doc, kept).kind, fw::Reply::Kind::Error);
    EXPECT_TRUE(fs::exists(kept));
    // The dialog ends the save, whatever its answer.
    dialogs->answer(std::nullopt);
    expect_error(call("save_as", Json{{"path", kept}, {"name", "report.docx"}}), "cancelled");
    EXPECT_FALSE(fs::exists(fs::path(kept).parent_path()));
    std::string chosen = tree.root + "/docs/copy.docx";
    dialogs->answer(chosen);
    std::string again = save_copy("report.docx", "newest");
    ASSERT_EQ(call("save_as", Json{{"path", again}, {"name", "report.docx"}}).kind, fw::Reply::Kind::Json);
    EXPECT_EQ(read_file(chosen), "newest");
    EXPECT_FALSE(fs::exists(again));

    // Only the host's copies go; another file of the temp folder is left alone.
    ::chmod(doc.c_str(), 0644);
    std::string other = source("other");
    expect_empty_object(write_back(doc, other));
    EXPECT_TRUE(fs::exists(other));
}

TEST_F(WriteBack, ConcurrentWritesToOneTargetLeaveOneWholeFile) {
    std::string target = opened("docs/big.docx", "old");
    const size_t size = 3 << 20;
    std::vector<std::future<fw::Reply>> calls;
    for (char c = 'a'; c < 'a' + 6; ++c) calls.push_back(send("export_to_uri", Json{{"uri", target}, {"path", source(std::string(size, c))}}));
    for (auto& call : calls) expect_empty_object(call.get(), "concurrent");
    std::string got = read_file(target);
    ASSERT_EQ(got.size(), size);
    EXPECT_EQ(got.find_first_not_of(got[0]), std::string::npos) << "mixed content";
    EXPECT_FALSE(saving_files_in(tree.root + "/docs"));
}

// Runs fn, as an unprivileged user when the tests run as root (root writes into read-only folders).
int as_unprivileged(const std::function<int()>& fn) {
    if (::geteuid() != 0) return fn();
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(90);
        ::_exit(fn());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST(WriteBackFolder, AReadOnlyFolderRefusesWithThePermissionTextAndKeepsTheOriginal) {
    TempTree tree;
    std::string from = tree.file("src.bin", "new");
    std::string target = tree.file("docs/report.docx", "old");
    std::string folder = tree.root + "/docs";
    if (::geteuid() == 0) {
        ::chmod(tree.root.c_str(), 0755);
        ::chmod(from.c_str(), 0644);
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    }
    ::chmod(folder.c_str(), 0555);
    int rc = as_unprivileged([&] {
        TargetLocks locks;
        auto failed = replace_file(from, target, locks);
        if (!failed) return 1;
        return write_back_error_text(*failed) == kBusy && write_back_error_code(*failed) == "read-only" ? 0 : 2;
    });
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(read_file(target), "old");
    EXPECT_FALSE(saving_files_in(folder));
}

}  // namespace
