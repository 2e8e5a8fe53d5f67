// ztv-build: solves endgames and writes their ZTV tables.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/sha256.h"
#include "builder/build_estimate.h"
#include "builder/installed_tables.h"
#include "builder/parallel_ranges.h"
#include "builder/retrograde_solver.h"
#include "builder/searched_model.h"
#include "builder/table_build.h"
#include "builder/table_manifest.h"
#include "command.h"
#include "core/platform.h"
#include "store/ztv_format.h"

namespace {

using namespace morvexil::builder;

int usage() {
    std::fprintf(
        stderr,
        "usage: vmztool ztv-build <material>... [--all <men>] [--missing] [--plain] [--out <dir>]\n"
        "                         [--threads <n>]\n"
        "  material: white men then black men, each side from its king (KRKP, KQKR, KBNK)\n"
        "  --all <men>: every table of 3 up to <men> men (3 to 5)\n"
        "  --missing: skip tables whose file is there and matches MANIFEST.sha256, so an\n"
        "             interrupted build goes on where it stopped (the table it was\n"
        "             building starts again)\n"
        "  --threads <n>: threads of the solve and of the passes over a table (default:\n"
        "             the cores, at most 8)\n"
        "  --plain: every table predicts each value itself and probes never search\n"
        "           (larger files, faster probes); by default a table's probes search\n"
        "           captures, promotions and Black's replies into the tables they lead\n"
        "           to wherever that writes the smaller file\n"
        "Every table written is recorded in the folder's MANIFEST.sha256. A table whose\n"
        "probes search is exact only with the very tables it was built against, so a\n"
        "table that searches into one built again with other bytes is built again too.\n");
    return 2;
}

void print_counts(const TableTruth &truth) {
    // Counted per index, i.e. per position up to the board's symmetries.
    const uint64_t half = truth.values.size() / 2;
    uint64_t count[2][3] = {};  // side to move: win, draw, loss
    for (uint64_t i = 0; i < truth.values.size(); ++i) {
        const uint8_t v = truth.values.get(i);
        if (v == kFree)
            continue;
        const int side = i >= half;
        const int slot = v == 2 ? 1 : ((v == 1) == (side == 0) ? 0 : 2);
        ++count[side][slot];
    }
    static constexpr const char *sides[] = {"white", "black"};
    for (int side = 0; side < 2; ++side)
        std::printf("  %s to move: %llu wins, %llu draws, %llu losses\n", sides[side],
                    (unsigned long long)count[side][0], (unsigned long long)count[side][1],
                    (unsigned long long)count[side][2]);
}

// Seconds since a moment, as a number.
double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int run_ztv_build(int argc, char **argv) {
    std::vector<Material> materials;
    std::string out = ".";
    bool missingOnly = false;
    bool plainOnly = false;
    int threads = defaultThreadCount();
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            long n = 0;
            if (!parse_int_argument(argv[++i], 1, 256, n)) {
                std::fprintf(stderr, "ztv-build: --threads takes a number from 1 to 256\n");
                return 2;
            }
            threads = int(n);
        } else if (std::strcmp(argv[i], "--missing") == 0) {
            missingOnly = true;
        } else if (std::strcmp(argv[i], "--plain") == 0) {
            plainOnly = true;
        } else if (std::strcmp(argv[i], "--all") == 0 && i + 1 < argc) {
            long men = 0;
            if (!parse_int_argument(argv[++i], 3, kMostRetrogradeMen, men)) {
                std::fprintf(stderr, "ztv-build: --all takes 3 to 5 men\n");
                return 2;
            }
            for (int m = 3; m <= men; ++m)
                for (const Material &material : materialsWithMen(m))
                    materials.push_back(material);
        } else if (argv[i][0] == '-') {
            return usage();
        } else {
            std::string error;
            Material material = Material::parse(argv[i], &error);
            if (material.codes.empty()) {
                std::fprintf(stderr, "ztv-build: %s\n", error.c_str());
                return 2;
            }
            if (!material.isCanonical())
                material = material.flipped();
            if (material.men() < 3 || material.men() > kMostRetrogradeMen) {
                std::fprintf(stderr, "ztv-build: %s: tables of 3 to 5 men only\n", argv[i]);
                return 2;
            }
            materials.push_back(material);
        }
    }
    if (materials.empty())
        return usage();
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (!std::filesystem::is_directory(out)) {
        std::fprintf(stderr, "ztv-build: cannot create the folder %s\n", out.c_str());
        return 1;
    }

    Manifest manifest;
    std::vector<std::string> problems;
    if (!readManifest(out, manifest, problems)) {
        std::fprintf(stderr, "ztv-build: cannot read %s in %s\n", kManifestName, out.c_str());
        return 1;
    }
    for (const std::string &problem : problems)
        std::printf("%s\n", problem.c_str());

    // With --missing a table stands when its file is there and matches the
    // manifest; anything else (gone, cut short, altered, or never
    // recorded) is built again.
    std::vector<Material> toBuild;
    for (const Material &material : materials) {
        const std::string file = material.name() + ".ztv";
        if (missingOnly) {
            const TableState state = checkTable(out, file, manifest);
            if (state == TableState::intact)
                continue;
            if (state != TableState::missing)
                std::printf("%s: %s; building it again\n", file.c_str(), tableStateText(state));
        }
        toBuild.push_back(material);
    }
    RetrogradeSolver solver(threads);
    const SideToMoveModel plainModel;
    InstalledTables installed;
    uint64_t totalBytes = 0;
    const auto allStarted = std::chrono::steady_clock::now();
    // Probes of a table search into the tables its captures and promotions
    // lead to, and answer exactly only with the very tables it was built
    // against. So those come first: the ones intact in the folder are used
    // as they are, the others are built and written too. And every table
    // of the folder that searches into one whose bytes came out different
    // is built again, whether asked for or not.
    std::vector<Material> everyTable = materials;
    for (const auto &entry : manifest) {
        const std::string stem = std::filesystem::path(entry.first).stem().string();
        const Material listed = Material::parse(stem);
        if (!listed.codes.empty() && listed.isCanonical() && listed.men() <= kMostRetrogradeMen &&
            listed.name() + ".ztv" == entry.first)
            everyTable.push_back(listed);
    }
    std::set<Material> needed(toBuild.begin(), toBuild.end());
    if (!plainOnly)
        for (const Material &m : tablesWithChildren(materials))
            needed.insert(m);
    const std::vector<Material> order = tablesWithChildren(everyTable);
    auto isAsked = [&](const Material &m) {
        return std::find(toBuild.begin(), toBuild.end(), m) != toBuild.end();
    };
    // What the run will build, as far as the folder tells before it starts
    // (a table built again because one it searches into changed comes on
    // top), and how long that takes.
    std::vector<Material> planned;
    double plannedCpu = 0;
    for (const Material &m : order)
        if (isAsked(m) || (needed.count(m) &&
                           checkTable(out, m.name() + ".ztv", manifest) != TableState::intact)) {
            planned.push_back(m);
            plannedCpu += estimatedCpuSeconds(m);
        }
    BuildClock clock(threads, plannedCpu);
    if (!planned.empty())
        std::printf("building %d table%s into %s with %d thread%s, %s\n", int(planned.size()),
                    planned.size() == 1 ? "" : "s", out.c_str(), threads, threads == 1 ? "" : "s",
                    durationText(clock.expectedWall()).c_str());
    std::fflush(stdout);

    // Each pass says what it did and how long the table and the whole run
    // are still expected to take.
    std::string building;
    auto tableStarted = std::chrono::steady_clock::now();
    const ProgressLine progress = [&](const std::string &line) {
        const double elapsed = secondsSince(tableStarted);
        std::printf("  %s (%s left for %s, %s for all)\n", line.c_str(),
                    durationText(clock.tableLeft(elapsed)).c_str(), building.c_str(),
                    durationText(clock.allLeft(elapsed)).c_str());
        std::fflush(stdout);
    };
    solver.setProgress(progress);

    std::set<Material> changed;
    // Tables still to build of those planned (one built again on top of
    // the plan leaves the count as it is).
    std::set<Material> left(planned.begin(), planned.end());
    for (size_t at = 0; at < order.size(); ++at) {
        const Material &material = order[at];
        const std::string name = material.name();
        const std::string path = (std::filesystem::path(out) / (name + ".ztv")).string();
        const bool asked = isAsked(material);
        std::string error;
        const Material *changedChild = nullptr;
        for (const Material &child : tablesWithChildren({material}))
            if (!(child == material) && changed.count(child)) {
                changedChild = &*changed.find(child);
                break;
            }
        if (!asked && !changedChild) {
            if (checkTable(out, name + ".ztv", manifest) == TableState::intact) {
                std::vector<uint8_t> existing;
                if (!plainOnly && (!readWholeFile(path, existing, &error) ||
                                   !installed.install(name, existing, &error))) {
                    std::fprintf(stderr, "ztv-build: %s: %s\n", name.c_str(), error.c_str());
                    return 1;
                }
                continue;
            }
            if (!needed.count(material))
                continue;  // a table of the folder that no table asked for reaches
        }
        if (changedChild && !asked)
            std::printf("%s: searches into %s, which came out different; building it again\n",
                        name.c_str(), changedChild->name().c_str());
        building = name;
        tableStarted = std::chrono::steady_clock::now();
        clock.startTable(estimatedCpuSeconds(material));
        const double cpuStarted = platform::process_cpu_seconds();
        const bool peakReset = platform::reset_peak_memory();
        TableTruth truth;
        if (!computeTruth(solver, material, truth, &error)) {
            std::fprintf(stderr, "ztv-build: %s\n", error.c_str());
            return 1;
        }
        truth.passes.progress = progress;
        // Whichever model writes the smaller file: one whose probes search,
        // or one that predicts every value. The latter is built only where
        // it could be the smaller: each of its exceptions takes a bit at
        // least.
        std::vector<uint8_t> file;
        TableStats stats;
        morvexil::writer::FileLayout layout;
        std::string searchedNote = "plain";
        if (!plainOnly && consultedByLibrary(material)) {
            SearchedTableStats searchedStats;
            if (!buildSearchedTable(truth, installed, file, searchedStats, layout, &error)) {
                std::fprintf(stderr, "ztv-build: %s: %s\n", name.c_str(), error.c_str());
                return 1;
            }
            stats = searchedStats.table;
            searchedNote = "searched: white " + std::to_string(searchedStats.whiteExceptions) +
                           ", black " + std::to_string(searchedStats.blackExceptions) +
                           " exceptions";
        }
        if (file.empty() || sideToMoveExceptions(truth) / 8 < file.size()) {
            std::vector<uint8_t> plainFile;
            TableStats plainStats;
            morvexil::writer::FileLayout plainLayout;
            if (!buildSmallestTable(truth, plainModel, plainFile, plainStats, plainLayout,
                                    &error)) {
                std::fprintf(stderr, "ztv-build: %s: %s\n", name.c_str(), error.c_str());
                return 1;
            }
            if (file.empty() || plainFile.size() <= file.size()) {
                file = std::move(plainFile);
                stats = plainStats;
                layout = plainLayout;
                searchedNote = "plain";
            }
        }
        if (!installed.install(name, file, &error) || !writeFileAtomically(path, file, &error)) {
            std::fprintf(stderr, "ztv-build: %s: %s\n", name.c_str(), error.c_str());
            return 1;
        }
        // Recorded at once, so an interrupted run keeps what it finished.
        const std::string digest = sha256_hex(file);
        const auto before = manifest.find(name + ".ztv");
        if (before == manifest.end() || before->second != digest)
            changed.insert(material);
        manifest[name + ".ztv"] = digest;
        if (!writeManifest(out, manifest, &error)) {
            std::fprintf(stderr, "ztv-build: %s\n", error.c_str());
            return 1;
        }
        const double seconds = secondsSince(tableStarted);
        clock.finishTable(seconds);
        left.erase(material);
        totalBytes += layout.fileBytes;
        const uint64_t modelBytes = morvexil::kArchiveHeaderBytes + uint64_t(layout.imageWords) * 4;
        const std::string peak =
            peakReset ? ", peak " + std::to_string(platform::peak_memory_bytes() >> 20) + " MB"
                      : "";
        std::printf(
            "%s: %llu positions (%llu en passant), %llu indices, %llu exceptions, "
            "block shift %d/%d, %llu bytes (model %llu, exceptions %llu), %s, cpu %.1f s%s, "
            "%.1f s, %d table%s left\n",
            name.c_str(), (unsigned long long)truth.positions,
            (unsigned long long)truth.enPassantPositions, (unsigned long long)stats.indices,
            (unsigned long long)stats.exceptions, int(layout.records.at(0).blockShift),
            int(layout.records.at(0).subBlockShift), (unsigned long long)layout.fileBytes,
            (unsigned long long)modelBytes, (unsigned long long)(layout.fileBytes - modelBytes),
            searchedNote.c_str(), platform::process_cpu_seconds() - cpuStarted, peak.c_str(),
            seconds, int(left.size()), left.size() == 1 ? "" : "s");
        print_counts(truth);
        std::fflush(stdout);
        // Solved values that no table left to build reads again are let go.
        std::set<Material> keep;
        for (size_t later = at + 1; later < order.size(); ++later) {
            keep.insert(order[later]);
            for (const Material &exit : exitMaterials(order[later]))
                keep.insert(exit);
        }
        solver.forgetAllBut(keep);
    }
    std::printf("written: %llu bytes in %.1f s\n", (unsigned long long)totalBytes,
                secondsSince(allStarted));
    return 0;
}
