// kill -9 at random moments while a document is written back in place, the way the native plugin
// writes it: after every kill the file must be the old or the new document, byte for byte, and opening
// it must leave no temporary file beside it.
//
//   kova_save_kill TRIES WORK_DIR [OLD NEW]...
//
// Each OLD NEW pair is one format (the target takes OLD's name); without pairs, four made-up pairs
// named like DOCX, XLSX, PPTX and Markdown documents are used. Prints one line per format and ends with
// 0 only when no try failed.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop/atomic_write.hpp"

namespace fs = std::filesystem;
using kova::native::TargetLocks;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void spill(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

bool temporary_files_in(const std::string& folder) {
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().ends_with(".kova-saving")) return true;
    return false;
}

struct Pair {
    std::string name, old_bytes, new_bytes;
};

// Made-up documents: what matters is that both are whole and different, and large enough that a kill
// lands inside the copy now and then.
std::vector<Pair> made_up() {
    std::vector<Pair> pairs;
    std::mt19937 rng(7);
    for (const char* name : {"report.docx", "book.xlsx", "deck.pptx", "notes.md"}) {
        std::string a(3 << 20, '\0'), b(5 << 20, '\0');
        for (auto& c : a) c = static_cast<char>(rng());
        for (auto& c : b) c = static_cast<char>(rng());
        pairs.push_back({name, a, b});
    }
    return pairs;
}

// One format: returns the number of failed tries.
int run_format(const Pair& pair, int tries, const std::string& work, std::mt19937& rng, int& leftovers) {
    const std::string folder = work + "/" + pair.name + ".d";
    fs::create_directories(folder);
    const std::string target = folder + "/" + pair.name;
    const std::string old_src = work + "/src-old-" + pair.name, new_src = work + "/src-new-" + pair.name;
    spill(old_src, pair.old_bytes);
    spill(new_src, pair.new_bytes);
    spill(target, pair.old_bytes);
    int failed = 0;
    for (int i = 0; i < tries; ++i) {
        pid_t child = ::fork();
        if (child == 0) {
            // Saves one after the other, new and old in turn, until killed.
            TargetLocks locks;
            for (int n = 0;; ++n) (void)kova::native::replace_file(n % 2 ? old_src : new_src, target, locks);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 60000)(rng)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        std::string now = slurp(target);
        bool whole = now == pair.old_bytes || now == pair.new_bytes;
        if (temporary_files_in(folder)) ++leftovers;
        // What opening the document does with a copy a killed save left.
        TargetLocks locks;
        kova::native::remove_left_over(target, locks);
        bool clean = !temporary_files_in(folder);
        if (!whole || !clean) {
            ++failed;
            std::printf("  try %d: %s%s\n", i + 1, whole ? "" : "the document is neither the old nor the new one; ",
                        clean ? "" : "a temporary file stayed after opening");
        }
    }
    return failed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (argc - 3) % 2 != 0) {
        std::fprintf(stderr, "usage: %s TRIES WORK_DIR [OLD NEW]...\n", argv[0]);
        return 2;
    }
    const int tries = std::atoi(argv[1]);
    const std::string work = argv[2];
    fs::remove_all(work);
    fs::create_directories(work);
    std::vector<Pair> pairs;
    for (int i = 3; i + 1 < argc; i += 2) pairs.push_back({fs::path(argv[i]).filename().string(), slurp(argv[i]), slurp(argv[i + 1])});
    if (pairs.empty()) pairs = made_up();

    std::mt19937 rng(std::random_device{}());
    int failed = 0;
    for (const auto& pair : pairs) {
        int leftovers = 0;
        int f = run_format(pair, tries, work, rng, leftovers);
        std::printf("%s: %d kills, %d failed, %d left a temporary file that opening removed (old %zu B, new %zu B)\n",
                    pair.name.c_str(), tries, f, leftovers, pair.old_bytes.size(), pair.new_bytes.size());
        failed += f;
    }
    std::printf("%s\n", failed ? "FAILED" : "all whole");
    return failed ? 1 : 0;
}
