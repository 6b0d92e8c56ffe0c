/*
 * Turns a product and the program's path into the text of a freedesktop launcher, and puts such
 * text on disk. The two entry builders share the escaping helpers but differ in what they offer:
 * one only starts a product, the other also takes files and MIME types. Text for an Exec line
 * passes two layers in a fixed order, argument quoting first and value escapes second. The
 * Start-menu sync joins folder, entry text and file writer for each product; the writer returns
 * its errors, the sync only prints them.
 */
#include "launchers.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "identity.hpp"

namespace kova::shellreg {

namespace {

// The escapes of a string value in a desktop entry.
std::string value_text(std::string_view text) {
    // A raw line break would end the key early, and readers drop blanks after the equals sign, so
    // a blank is escaped only in first place: " a b" becomes "\sa b".
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (c == ' ' && i == 0) out += "\\s";
        else out += c;
    }
    return out;
}

// One quoted argument of an Exec line (before the value escapes): the reserved characters escaped and a
// percent sign doubled so that it is never read as a field code.
std::string exec_argument(std::string_view arg) {
    // The path /opt/a$b/50% becomes "/opt/a\$b/50%%", quotes included. value_text then doubles the
    // added backslash, so the file holds \\$; a reader undoes both layers to get the path back.
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

// An argument of an Exec line bare when it holds nothing reserved (some readers of the key split it at
// blanks without unquoting), quoted otherwise.
std::string exec_word(std::string_view arg) {
    constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`=";
    // An empty argument is quoted as well, since bare it would vanish from the line. A percent
    // sign goes to exec_argument for its doubling.
    if (!arg.empty() && arg.find_first_of(reserved) == std::string_view::npos && arg.find('%') == std::string_view::npos)
        return std::string(arg);
    return exec_argument(arg);
}

// Views onto string literals, so copies stay valid. application_entry writes them without
// value_text: they must hold no backslash or line break, and categories brings its own closing
// semicolon.
struct Names {
    std::string_view generic_en, generic_ko, generic_ja;
    std::string_view comment_en, comment_ko, comment_ja;
    std::string_view categories;
};

Names names_of(std::string_view product) {
    if (product == "spread")
        return {"Spreadsheet", "스프레드시트", "表計算",
                "Open and edit Excel, Hancell, CSV and OpenDocument spreadsheets",
                "엑셀·한셀·CSV·오픈 문서 표를 열고 고칩니다", "Excel・Hancell・CSV・OpenDocument の表を開いて編集します",
                "Office;Spreadsheet;"};
    if (product == "present")
        return {"Presentation", "프레젠테이션", "プレゼンテーション",
                "Open and edit PowerPoint, Hanshow and OpenDocument presentations",
                "파워포인트·한쇼·오픈 문서 발표 자료를 열고 고칩니다",
                "PowerPoint・Hanshow・OpenDocument のプレゼンテーションを開いて編集します", "Office;Presentation;"};
    if (product == "pdf")
        return {"PDF Viewer", "PDF 보기", "PDF ビューアー", "Read, search and annotate PDF documents",
                "PDF 문서를 읽고 찾고 메모합니다", "PDF 文書を読み、検索し、注釈を付けます", "Office;Viewer;"};
    // Reached by "writer" and by any name not matched above.
    return {"Word Processor", "워드프로세서", "ワープロ",
            "Open and edit HWP, Word, Markdown and Ichitaro documents",
            "한글·워드·Markdown·이치타로 문서를 열고 고칩니다", "HWP・Word・Markdown・一太郎の文書を開いて編集します",
            "Office;WordProcessor;"};
}

std::string folder_of(std::string_view exe_path) {
    // "/opt/kova/suite" gives "/opt/kova" and "/suite" gives "/". A bare name gives an empty
    // string, on which the builders leave out the Path line.
    size_t slash = exe_path.rfind('/');
    if (slash == std::string_view::npos) return {};
    return slash == 0 ? "/" : std::string(exe_path.substr(0, slash));
}

// Takes the number as an argument so that callers can save errno before their cleanup calls
// overwrite it.
Error os_error(int err) { return {err, std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"}; }

}  // namespace

// Written beside the target under a fresh name and moved into its place, so a reader never sees half.
Status write_file_whole(const std::filesystem::path& file, const std::string& text) {
    // The temporary file sits in the target's own folder because rename cannot cross file systems.
    std::filesystem::path tmp = file.parent_path() / ("." + file.filename().string() + ".tmp");
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        // O_EXCL refuses a name that already exists, a symbolic link included, so nothing is
        // written through a leftover. The first EEXIST removes it and tries once more; a second
        // one is returned as the error. Past the loop fd is therefore open.
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST && attempt == 0) ::unlink(tmp.c_str());  // left by an earlier run
        else if (fd < 0) return os_error(errno);
    }
    size_t done = 0;
    // A write may take only part of the text, so the rest is offered again from done. Empty text
    // skips the loop and still yields an empty file.
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so EIO stands in for it.
            int err = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(tmp.c_str());
            return os_error(err);
        }
        done += static_cast<size_t>(n);
    }
    // close can report a write error that came late; the rename is then not tried and the old
    // target stays as it was.
    if (::close(fd) != 0 || ::rename(tmp.c_str(), file.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return os_error(err);
    }
    return {};
}

std::optional<std::filesystem::path> start_menu_folder(const std::optional<std::string>& appdata) {
    if (!appdata || appdata->empty() || appdata->front() != '/') return std::nullopt;
    return std::filesystem::path(*appdata) / "Microsoft" / "Windows" / "Start Menu" / "Programs";
}

std::string desktop_entry(std::string_view exe_path, std::string_view product) {
    docwin::ProductIdentity id = docwin::product_identity(product);
    std::string icon = docwin::icon_path_beside(exe_path, "products/" + std::string(product) + ".ico");
    std::string text = "[Desktop Entry]\nType=Application\n";
    text += "Name=" + value_text(id.display_name) + "\n";
    text += "Comment=" + value_text(id.display_name) + "\n";
    // The whole command is built and quoted before value_text runs over it; the other way round,
    // the backslashes added by the quoting would reach the file unescaped.
    text += "Exec=" + value_text(exec_argument(exe_path) + " --app " + std::string(product)) + "\n";
    text += "Icon=" + value_text(icon) + "\n";
    if (std::string folder = folder_of(exe_path); !folder.empty()) text += "Path=" + value_text(folder) + "\n";
    // Windows of this product carry its identity as their class, so the desktop groups them under it.
    text += "StartupWMClass=" + value_text(id.app_id) + "\n";
    text += "Terminal=false\nCategories=Office;\n";
    return text;
}

std::string application_entry_name(std::string_view product) {
    // The same app_id is the entry's Icon and StartupWMClass in application_entry, so the three
    // change together.
    return docwin::product_identity(product).app_id + ".desktop";
}

std::string application_entry(std::string_view exe_path, std::string_view product, const std::vector<std::string>& mime_types) {
    docwin::ProductIdentity id = docwin::product_identity(product);
    Names n = names_of(product);
    std::string text = "[Desktop Entry]\nType=Application\nVersion=1.5\n";
    // The product's name is the same in every language; what it is and does is told in each.
    text += "Name=" + value_text(id.display_name) + "\n";
    text += "Name[ko]=" + value_text(id.display_name) + "\n";
    text += "Name[ja]=" + value_text(id.display_name) + "\n";
    text += "GenericName=" + std::string(n.generic_en) + "\n";
    text += "GenericName[ko]=" + std::string(n.generic_ko) + "\n";
    text += "GenericName[ja]=" + std::string(n.generic_ja) + "\n";
    text += "Comment=" + std::string(n.comment_en) + "\n";
    text += "Comment[ko]=" + std::string(n.comment_ko) + "\n";
    text += "Comment[ja]=" + std::string(n.comment_ja) + "\n";
    // %F stays outside exec_word, which would double its percent sign and turn the field code into
    // plain text.
    text += "Exec=" + value_text(exec_word(exe_path) + " --app " + std::string(product) + " %F") + "\n";
    // A name for the icon theme to look up, unlike the path that desktop_entry writes.
    text += "Icon=" + value_text(id.app_id) + "\n";
    if (std::string folder = folder_of(exe_path); !folder.empty()) text += "Path=" + value_text(folder) + "\n";
    text += "StartupWMClass=" + value_text(id.app_id) + "\n";
    text += "Terminal=false\nCategories=" + std::string(n.categories) + "\n";
    if (!mime_types.empty()) {
        text += "MimeType=";
        // Each type closes with a semicolon, the last one too. value_text does not escape
        // semicolons, so a type must not contain one.
        for (const auto& type : mime_types) text += value_text(type) + ";";
        text += "\n";
    }
    return text;
}

void sync_start_menu_shortcuts(const std::optional<std::string>& appdata, std::string_view exe_path, bool create) {
    auto folder = start_menu_folder(appdata);
    if (!folder) return;
    for (std::string_view product : kProducts) {
        // The file is named by the display name, and removal looks for that same name: a launcher
        // written under an earlier display name would stay behind.
        std::filesystem::path file = *folder / (docwin::product_identity(product).display_name + ".desktop");
        if (!create) {
            ::unlink(file.c_str());
            continue;
        }
        // A missing folder shows up here as a failed write, and the loop goes on to the next
        // product.
        if (Status written = write_file_whole(file, desktop_entry(exe_path, product)); !written.ok())
            std::fprintf(stderr, "바로가기를 만들지 못했습니다 %s: %s\n", file.c_str(), written.error().message.c_str());
    }
}

}  // namespace kova::shellreg
