#include "three_man_tables.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "builder/retrograde_solver.h"
#include "builder/table_build.h"

using namespace morvexil::builder;

const std::string &three_man_table_folder() {
    static const std::string folder = [] {
        RetrogradeSolver solver;
        const std::string dir =
            (std::filesystem::temp_directory_path() / ("vmz_tables_" + std::to_string(::getpid())))
                .string();
        std::filesystem::create_directories(dir);
        static const std::string removeAtExit = dir;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(removeAtExit, ec);
        });
        for (const Material &m : materialsWithMen(3)) {
            TableTruth truth;
            std::string error;
            EXPECT_TRUE(computeTruth(solver, m, truth, &error)) << error;
            std::vector<uint8_t> file;
            TableStats stats;
            morvexil::writer::FileLayout layout;
            EXPECT_TRUE(buildSmallestTable(truth, SideToMoveModel{}, file, stats, layout, &error))
                << error;
            EXPECT_TRUE(writeFileAtomically(dir + "/" + m.name() + ".ztv", file, &error)) << error;
        }
        return dir;
    }();
    return folder;
}
