// Writing speed and size of ZTV exception data: tables of real index-space
// sizes with random exceptions at a few densities, shifts chosen by the
// writer. Prints one line per table.
#include <sys/resource.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "writer/ztv_writer.h"

using namespace morvexil::writer;

int main(int argc, char **argv) {
    double scale = argc > 1 ? std::atof(argv[1]) : 1.0;  // share of the largest table's index space
    struct Case {
        const char *material;
        double density;
    };
    const Case cases[] = {
        {"KRKP", 0.30}, {"KRKP", 0.05}, {"KQKR", 0.01}, {"KRPKR", 0.10}, {"KRPKR", 0.01}};
    std::printf("%-6s %12s %11s %8s %5s %12s %10s %8s %10s\n", "table", "indices", "exceptions",
                "density", "B/S", "bytes", "bits/exc", "seconds", "Mexc/s");
    for (const Case &c : cases) {
        std::vector<TableSpec> tables(1);
        TableSpec &t = tables[0];
        t.endgameId = uint32_t(endgameIdForMaterial(c.material));
        t.indexCount = indexCountForEndgameId(t.endgameId);
        if (t.indexCount > 50000000)
            t.indexCount = uint64_t(double(t.indexCount) * scale);
        t.model = RuleModel::constant(positionLeaf(2));
        t.blockShift = kAutoBlockShift;
        // Geometric gaps: the exceptions of a Bernoulli pattern, generated
        // in time proportional to their number.
        std::mt19937_64 rng(1);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        const double logMiss = std::log1p(-c.density);
        for (uint64_t i = uint64_t(std::log(1.0 - u(rng)) / logMiss); i < t.indexCount;
             i += 1 + uint64_t(std::log(1.0 - u(rng)) / logMiss))
            t.exceptions.add(i, int(rng() & 1));
        const size_t count = t.exceptions.size();

        auto start = std::chrono::steady_clock::now();
        std::vector<uint8_t> file;
        FileLayout layout;
        WriteStatus status = buildZtvFile(tables, file, &layout);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!status) {
            std::printf("%-6s failed: %s\n", c.material, status.message.c_str());
            return 1;
        }
        std::printf("%-6s %12llu %11zu %8.3f %2d/%-2d %12zu %10.2f %8.2f %10.2f\n", c.material,
                    (unsigned long long)t.indexCount, count, c.density,
                    layout.records[0].blockShift, layout.records[0].subBlockShift, file.size(),
                    8.0 * double(file.size()) / double(count), seconds,
                    double(count) / seconds / 1e6);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory %.0f MB\n", double(usage.ru_maxrss) / 1024.0);
}
