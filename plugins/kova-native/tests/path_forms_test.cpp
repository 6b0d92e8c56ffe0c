// The path rules on their edge tables: the Windows rules kept as pure functions and the POSIX forms the
// program uses.
#include <gtest/gtest.h>

#include "lib/path_forms.hpp"
#include "lib/text.hpp"

using namespace kova::native;

namespace {

// U+FFFD, the replacement character, in UTF-8.
const std::string kFFFD = "\xEF\xBF\xBD";

struct Case {
    std::string in, out;
};

TEST(WindowsRules, FileUriToPath) {
    const Case cases[] = {
        {"file:///C:/a%20b", "C:\\a b"},
        {"file://server/share/x", "\\\\server\\share\\x"},
        {"file:////server/share", "\\\\server\\share"},
        {"file:///C%3A/x", "C:\\x"},
        {"file:///x", "\\\\x"},
        {"file:///", ""},
        {"file://", ""},
        {"", ""},
        {"C:/x", "C:\\x"},
        {"FILE:///C:/x", "FILE:\\\\\\C:\\x"},  // not a file URI: only the slashes turn
        {"file:/C:/x", "file:\\C:\\x"},
        {"file:///C:/a%zz", "C:\\a%zz"},
        {"file:///C:/a%4", "C:\\a%4"},
        {"file:///C:/a%", "C:\\a%"},
        {"file:///C:/%\xE4\xB8\xAD", "C:\\%\xE4\xB8\xAD"},
        {"file:///C:/%E4%B8%AD", "C:\\\xE4\xB8\xAD"},
        {"file:///C:/%FF", "C:\\" + kFFFD},
        {"file:///C:/a%2Fb", "C:\\a\\b"},
        {"file:///C:/%2541", "C:\\%41"},  // decoded once
        {"file:///\xC3\xA9:/x", "\\\\\xC3\xA9:\\x"},  // a two-byte first character is no drive
        {"file:///1:/x", "1:\\x"},                     // the drive letter is not tested
    };
    for (const auto& c : cases) EXPECT_EQ(win::file_uri_to_path(c.in), c.out) << c.in;
}

// Decoding escapes can produce any bytes, so the result has to be repaired into valid UTF-8. The
// number of replacements matters, because the text is compared later. E4 B8 could still have
// become a character, so it yields one mark. In F0 80 80 the second byte can never follow the
// first, so each of the three bytes yields its own.
TEST(WindowsRules, IllFormedUtf8BecomesOneReplacementPerMaximalSubpart) {
    const Case cases[] = {
        {"%E4%B8", kFFFD},                     // a truncated sequence is one subpart
        {"%E4%B8x", kFFFD + "x"},
        {"%F0%80%80", kFFFD + kFFFD + kFFFD},  // F0 80 is never well-formed
        {"%ED%A0%80", kFFFD + kFFFD + kFFFD},  // a surrogate
        {"%C0%AF", kFFFD + kFFFD},
        {"%F4%8F%BF%BF", "\xF4\x8F\xBF\xBF"},
        {"%F4%90", kFFFD + kFFFD},
    };
    // Each input is put behind a drive prefix, so the table shows only the part that is decoded.
    for (const auto& c : cases) EXPECT_EQ(win::file_uri_to_path("file:///C:/" + c.in), "C:\\" + c.out) << c.in;
}

TEST(WindowsRules, DisplayForm) {
    // The UNC marker is matched in capitals only. In lower case it is no marker: just the four
    // characters of the verbatim prefix are removed, and unc stays as an ordinary first component.
    const Case cases[] = {
        {"\\\\?\\UNC\\srv\\share\\a", "\\\\srv\\share\\a"},
        {"\\\\?\\C:\\a", "C:\\a"},
        {"\\\\?\\unc\\srv\\share", "unc\\srv\\share"},
        {"C:\\a", "C:\\a"},
        {"\\\\srv\\share", "\\\\srv\\share"},
    };
    for (const auto& c : cases) EXPECT_EQ(win::display_path(c.in), c.out) << c.in;
}

TEST(WindowsRules, KeyFormFoldsCaseWithTheFullMapping) {
    // Slashes turn to backslashes, case is folded and trailing separators go, so a string of
    // separators alone becomes an empty key. Folding is not byte for byte: C4 B0 has two bytes and
    // its result has three, so a key can be longer than its path. Sigma also depends on its place
    // in the word.
    const Case cases[] = {
        {"C:/Docs/Report.DOCX", "c:\\docs\\report.docx"},
        {"C:\\", "c:"},
        {"D:\\\xC3\x9Cnter\\", "d:\\\xC3\xBCnter"},  // Ünter
        {"\\\\\\", ""},
        {"C:\\\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "c:\\\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // final sigma
        {"C:\\\xCE\xA3\xCE\x91", "c:\\\xCF\x83\xCE\xB1"},                                  // not final
        {"C:\\\xC4\xB0", "c:\\i\xCC\x87"},                                               // one becomes two
        {"\\\\?\\C:\\A", "\\\\?\\c:\\a"},  // the prefix stays
    };
    for (const auto& c : cases) EXPECT_EQ(win::normalize_path_key(c.in), c.out) << c.in;
}

TEST(WindowsRules, NetworkTest) {
    // A verbatim drive path also begins with two backslashes, so the network test alone says yes
    // to it. The second column singles it out as local, and only the two answers together tell it
    // from a share. Mixed pairs such as a backslash and a slash do not count as a network start.
    struct {
        const char* path;
        bool network, local_verbatim;
    } cases[] = {
        {"\\\\srv\\x", true, false},
        {"//srv/x", true, false},
        {"\\/srv", false, false},
        {"/\\srv", false, false},
        {"\\srv", false, false},
        {"C:\\x", false, false},
        {"\\", false, false},
        {"\\\\?\\C:\\x", true, true},
        {"\\\\?\\UNC\\srv\\x", true, false},
        {"\\\\?\\unc\\srv\\x", true, false},
        // The NT forms pass to the file system unchanged; the share form is a network path too.
        {"\\??\\UNC\\srv\\x", true, false},
        {"\\??\\unc\\srv\\x", true, false},
        {"\\??\\C:\\x", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(win::is_network_path(c.path), c.network) << c.path;
        EXPECT_EQ(win::is_local_verbatim(c.path), c.local_verbatim) << c.path;
    }
}

TEST(WindowsRules, PathsCompareAsPaths) {
    // Paths are compared component by component, not as strings. Drive letters match in either
    // case, while names, including server shares, must match exactly. Doubled and trailing
    // separators are ignored, and a path counts as within itself, so same never holds without
    // within.
    struct {
        const char *path, *root;
        bool within, same;
    } cases[] = {
        {"C:\\a\\b", "c:\\a", true, false},
        {"C:\\a", "C:\\a\\", true, true},
        {"C:/a//b/", "C:\\a\\b", true, true},
        {"C:\\a2\\x", "C:\\a", false, false},  // a sibling whose name begins with the root's
        {"C:\\A", "C:\\a", false, false},       // names keep their case
        {"\\\\?\\C:\\a", "C:\\a", false, false},  // the verbatim form is another prefix
        {"\\\\?\\c:\\a\\x", "\\\\?\\C:\\a", true, false},
        {"\\\\srv\\share\\a", "//srv/share", true, false},
        {"\\\\srv\\Share\\a", "\\\\srv\\share", false, false},
        {"\\\\?\\UNC\\srv\\share\\a", "\\\\?\\UNC\\srv\\share\\a", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_within(PathStyle::Windows, c.path, c.root), c.within) << c.path << " in " << c.root;
        EXPECT_EQ(same_path(PathStyle::Windows, c.path, c.root), c.same) << c.path << " = " << c.root;
    }
}

TEST(PosixForms, FileUriToPath) {
    const Case cases[] = {
        {"file:///home/u/a.md", "/home/u/a.md"},
        {"file:///home/u/a%20b.md", "/home/u/a b.md"},
        {"file://localhost/home/u/a.md", "/home/u/a.md"},
        {"file://LocalHost/x", "/x"},
        {"file://server/share/x", "//server/share/x"},  // another host stays a network path
        {"file:////server/share", "//server/share"},
        {"file:///a%2Fb", "/a/b"},
        {"file:///home/%FF", "/home/" + kFFFD},
        {"file:///a%zz", "/a%zz"},
        {"file://", ""},
        {"file:///", "/"},
        {"", ""},
        {"/home/u/a.md", "/home/u/a.md"},
        {"/home/u/a%20b", "/home/u/a%20b"},  // a plain path is taken as it is
        {"FILE:///x", "FILE:///x"},
        {"C:\\x", "C:\\x"},
    };
    for (const auto& c : cases) EXPECT_EQ(posix::file_uri_to_path(c.in), c.out) << c.in;
}

TEST(PosixForms, KeysKeepTheirCase) {
    // Only trailing slashes are removed. The root consists of nothing else, so its key is the
    // empty string. A backslash is an ordinary character here.
    const Case cases[] = {
        {"/home/U/Report.DOCX", "/home/U/Report.DOCX"},
        {"/home/u/docs//", "/home/u/docs"},
        {"/", ""},
        {"C:\\X", "C:\\X"},
    };
    for (const auto& c : cases) EXPECT_EQ(posix::normalize_path_key(c.in), c.out) << c.in;
    // A Linux file name may hold any bytes, and the display form replaces those that are not
    // UTF-8. The result may then no longer name the file, so it is for showing and for keys, not
    // for opening.
    EXPECT_EQ(posix::display_path("/home/u/a\xFF.md"), "/home/u/a" + kFFFD + ".md");
}

TEST(PosixForms, NetworkTestAndContainment) {
    EXPECT_TRUE(posix::is_network_path("//srv/x"));
    EXPECT_FALSE(posix::is_network_path("/srv//x"));
    EXPECT_FALSE(posix::is_network_path("/"));
    // Backslashes do not separate anything on POSIX, so the Windows share form is no network path
    // here.
    EXPECT_FALSE(posix::is_network_path("\\\\srv\\x"));

    // The root contains itself, and a trailing slash on it changes nothing. A plain prefix
    // comparison would wrongly take /d/app2/x as inside /d/app.
    EXPECT_TRUE(path_within(PathStyle::Posix, "/d/app", "/d/app"));
    EXPECT_TRUE(path_within(PathStyle::Posix, "/d/app/x/y", "/d/app/"));
    EXPECT_FALSE(path_within(PathStyle::Posix, "/d/app2/x", "/d/app"));
    EXPECT_FALSE(path_within(PathStyle::Posix, "/d/App/x", "/d/app"));
    EXPECT_FALSE(path_within(PathStyle::Posix, "d/app/x", "/d/app"));
}

TEST(PathExtension, OpenCheckRule) {
    struct {
        PathStyle style;
        const char* path;
        // No value and an empty value differ: /d/.md has no extension because a leading dot starts
        // the name, while /d/a. has one that is empty. Trailing slashes and a final /. are passed
        // over first, so /d/x.md/ still gives md. A Windows prefix alone, such as C: or a bare
        // share, has no file name to take one from.
        std::optional<std::string> ext;
    } cases[] = {
        {PathStyle::Posix, "/d/REPORT.DOCX", "docx"},
        {PathStyle::Posix, "/d/a.tar.GZ", "gz"},
        {PathStyle::Posix, "/d/.md", std::nullopt},
        {PathStyle::Posix, "/d/.a.b", "b"},
        {PathStyle::Posix, "/d/a.", ""},
        {PathStyle::Posix, "/d/pdf", std::nullopt},
        {PathStyle::Posix, "/d/..", std::nullopt},
        {PathStyle::Posix, "/", std::nullopt},
        {PathStyle::Posix, "/d/x.md/", "md"},
        {PathStyle::Posix, "/d/x.md/.", "md"},
        {PathStyle::Posix, "/d/\xC3\x84.\xC3\x84X", "\xC3\x84x"},  // only A to Z fold
        {PathStyle::Windows, "C:\\d\\REPORT.DOCX", "docx"},
        {PathStyle::Windows, "C:/d/a.MD", "md"},
        {PathStyle::Windows, "C:", std::nullopt},
        {PathStyle::Windows, "C:\\", std::nullopt},
        {PathStyle::Windows, "\\\\srv\\share", std::nullopt},
        {PathStyle::Windows, "\\\\srv\\share\\a.pdf", "pdf"},
        {PathStyle::Windows, "\\\\?\\C:\\x.Hwp", "hwp"},
    };
    // Comparing optionals keeps the two empty results apart; comparing value_or("") would make
    // them equal.
    for (const auto& c : cases) EXPECT_EQ(path_extension(c.style, c.path), c.ext) << c.path;
}

TEST(TextHelpers, TrimUnicodeSpaceAndAsciiFolding) {
    EXPECT_EQ(trim_unicode_space(" \t\xE3\x80\x80.docx\xC2\xA0\n"), ".docx");  // ideographic and no-break space
    EXPECT_EQ(trim_unicode_space(". docx"), ". docx");
    EXPECT_EQ(trim_unicode_space("   "), "");
    // A byte that is not valid UTF-8 is not space, so it stops the trimming from both ends and the
    // spaces next to it stay.
    EXPECT_EQ(trim_unicode_space("\xFF x \xFF"), "\xFF x \xFF");
    // Only A to Z change here, in contrast to the full Unicode folding of the Windows key.
    EXPECT_EQ(ascii_lower("DOCX\xC3\x84"), "docx\xC3\x84");
}

}  // namespace
