// ztv-check and ztv-copy: table folders held against their checksum
// manifests, so a missing, truncated or altered table is found (and built
// or copied again) before the engine probes it.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"
#include "builder/table_build.h"
#include "builder/table_manifest.h"
#include "command.h"

namespace {

using namespace morvexil::builder;

// Shared by both commands; command is only the prefix of the error messages. Problems inside a
// readable manifest are printed but still give true, so the caller works with the entries that
// could be read.
bool read_folder_manifest(const char *command, const std::string &folder, Manifest &manifest) {
    std::vector<std::string> problems;
    if (!std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "%s: %s is not a folder\n", command, folder.c_str());
        return false;
    }
    if (!readManifest(folder, manifest, problems)) {
        std::fprintf(stderr, "%s: cannot read %s in %s\n", command, kManifestName, folder.c_str());
        return false;
    }
    for (const std::string &problem : problems)
        std::printf("%s\n", problem.c_str());
    return true;
}

}  // namespace

int run_ztv_check(int argc, char **argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: vmztool ztv-check <folder>\n");
        return 2;
    }
    const std::string folder = argv[0];
    Manifest manifest;
    if (!read_folder_manifest("ztv-check", folder, manifest))
        return 1;
    // With nothing listed there is nothing to hold the files against, so this counts as a failure
    // even if the folder has tables.
    if (manifest.empty()) {
        std::printf("%s: no tables listed in %s\n", folder.c_str(), kManifestName);
        return 1;
    }
    // Every listed file, and every table file the manifest does not list.
    std::vector<std::string> names;
    for (const auto &entry : manifest)
        names.push_back(entry.first);
    // Files already taken from the manifest are passed over, so no name is checked or counted
    // twice.
    for (const std::string &name : tableFilesOf(folder))
        if (!manifest.contains(name))
            names.push_back(name);
    int bad = 0;
    for (const std::string &name : names) {
        const TableState state = checkTable(folder, name, manifest);
        if (state == TableState::intact)
            continue;
        ++bad;
        std::printf("%s: %s\n", name.c_str(), tableStateText(state));
    }
    std::printf("%d files checked, %d intact, %d missing, altered or not listed\n",
                int(names.size()), int(names.size()) - bad, bad);
    // The status is 0 only if every name was intact, so a script can rely on it.
    return bad == 0 ? 0 : 1;
}

int run_ztv_copy(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vmztool ztv-copy <from folder> <to folder>\n");
        return 2;
    }
    const std::string from = argv[0], to = argv[1];
    Manifest shipped, installed;
    if (!read_folder_manifest("ztv-copy", from, shipped))
        return 1;
    std::error_code ec;
    // The error code is not tested here; if the folder could not be made, the folder test in
    // read_folder_manifest reports it.
    std::filesystem::create_directories(to, ec);
    if (!read_folder_manifest("ztv-copy", to, installed))
        return 1;
    int copied = 0, refused = 0;
    for (const auto &[name, digest] : shipped) {
        // The source is checked before anything is written, so a damaged table is not passed on.
        // The other tables are still copied, and the final status is 1.
        if (checkTable(from, name, shipped) != TableState::intact) {
            ++refused;
            std::printf("%s: not copied, it does not match %s/%s\n", name.c_str(), from.c_str(),
                        kManifestName);
            continue;
        }
        // A file with the same bytes stays; only its line may be missing.
        const Manifest expected{{name, digest}};
        // The target is judged by the source's digest, not by its own manifest, so an older table
        // that matches its own line is still replaced.
        if (checkTable(to, name, expected) == TableState::intact) {
            const auto line = installed.find(name);
            if (line != installed.end() && line->second == digest)
                continue;
            // The bytes are right but the line is absent or has another digest; correcting it
            // saves copying the file.
            installed[name] = digest;
            std::string manifestError;
            if (!writeManifest(to, installed, &manifestError)) {
                std::fprintf(stderr, "ztv-copy: %s\n", manifestError.c_str());
                return 1;
            }
            continue;
        }
        std::vector<unsigned char> bytes;
        std::string error;
        const std::string source = (std::filesystem::path(from) / name).string();
        const std::string target = (std::filesystem::path(to) / name).string();
        // Only the write fills error, so an empty error below means that the source could not be
        // read.
        if (!read_whole_file(source.c_str(), bytes) ||
            !writeFileAtomically(target, std::vector<uint8_t>(bytes.begin(), bytes.end()),
                                 &error)) {
            std::fprintf(stderr, "ztv-copy: %s: %s\n", name.c_str(),
                         error.empty() ? "cannot be read" : error.c_str());
            return 1;
        }
        // Recorded after each file and only once it is written. If the run stops in between, the
        // next one finds the right bytes and adds just the line.
        installed[name] = digest;
        std::string manifestError;
        if (!writeManifest(to, installed, &manifestError)) {
            std::fprintf(stderr, "ztv-copy: %s\n", manifestError.c_str());
            return 1;
        }
        ++copied;
    }
    // The last number is what remains: 12 listed, 3 copied and 1 refused leave 8, including tables
    // where only the line was corrected.
    std::printf("%d table%s copied from %s to %s, %d up to date\n", copied, copied == 1 ? "" : "s",
                from.c_str(), to.c_str(), int(shipped.size()) - copied - refused);
    return refused == 0 ? 0 : 1;
}
