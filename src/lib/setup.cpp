/*
 * Turns command lines into opened documents, for this process's own start and for later starts
 * handed to it. Both ways filter the arguments down to existing files and pass each to
 * native::remember_picked_path before docwin::open_documents gets the list. The own start opens
 * them directly, a later start from a spawned task.
 */
#include "setup.hpp"

#include <sys/stat.h>

#include "lib/kova_native.hpp"
#include "open_documents.hpp"
#include "startup.hpp"

namespace kova::host {

std::vector<std::string> collect_argv_paths(std::vector<std::string> args, size_t skip, const std::optional<std::string>& cwd) {
    std::vector<std::string> out;
    for (size_t i = skip; i < args.size(); ++i) {
        std::string& arg = args[i];
        if (!arg.empty() && arg.front() == '-') continue;
        std::string candidate = arg;
        // With the folder "/home/u", "a.docx" becomes "/home/u/a.docx", while "/d/a.docx" stays as
        // it is. An empty argument becomes the folder itself and is dropped below as a directory.
        if (cwd && (arg.empty() || arg.front() != '/')) {
            // A later start whose folder is unknown: its relative paths name nothing here.
            if (cwd->empty()) continue;
            candidate = *cwd;
            if (candidate.back() != '/') candidate.push_back('/');
            candidate += arg;
        }
        struct stat st {};
        if (::stat(candidate.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        out.push_back(std::move(candidate));
    }
    return out;
}

void setup_app(fw::App& app, const std::vector<std::string>& args, const std::function<void(fw::App&)>& start_updates) {
    if (start_updates) start_updates(app);
    auto product = app_product(args);
    // Skips the program path. Without a folder, relative paths stay relative and stat resolves
    // them against this process's own working folder.
    auto paths = collect_argv_paths(args, 1, std::nullopt);
    for (const auto& path : paths) native::remember_picked_path(app, path);
    docwin::open_documents(app, std::move(paths), std::move(product), std::nullopt, std::nullopt);
}

void on_second_instance(fw::App& app, std::vector<std::string> args, std::string cwd) {
    auto product = app_product(args);
    auto paths = collect_argv_paths(std::move(args), 1, cwd);
    for (const auto& path : paths) native::remember_picked_path(app, path);
    app.runtime().spawn([&app, paths = std::move(paths), product = std::move(product)]() mutable {
        open_second_instance_paths(app, std::move(paths), std::move(product));
    });
}

void open_second_instance_paths(fw::App& app, std::vector<std::string> paths, std::optional<std::string> product) {
    docwin::open_documents(app, std::move(paths), std::move(product), std::nullopt, std::nullopt);
}

}  // namespace kova::host
