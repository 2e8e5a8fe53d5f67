#include "builder/installed_tables.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "builder/table_build.h"
#include "probe_resolution.h"
#include "store/block_cache.h"
#include "store/canonical.h"
#include "store/catalogue.h"
#include "store/exception_code.h"

namespace morvexil::builder {

namespace {

int processNumber() {
    // The folder name only has to differ between builders running at once;
    // the address of a static differs between processes under ASLR and the
    // clock covers the rest.
    static int marker;
    return int((reinterpret_cast<uintptr_t>(&marker) >> 4) ^
               uintptr_t(std::filesystem::file_time_type::clock::now().time_since_epoch().count()));
}

}  // namespace

InstalledTables::InstalledTables() {
    // The build probes on many threads and reads no probe summary.
    catalogue.slotStatistics = false;
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    folder_ = ((ec ? std::filesystem::path(".") : base) /
               ("vmz-ztv-build-" + std::to_string(unsigned(processNumber()))))
                  .string();
    std::filesystem::create_directories(folder_, ec);
}

InstalledTables::~InstalledTables() {
    forgetCatalogue();
    catalogue.slotStatistics = true;
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

bool InstalledTables::install(const std::string &name, const std::vector<uint8_t> &file,
                              std::string *error) {
    // A fresh name each time: the library keeps the images of earlier
    // files, and Windows will not replace a file that is still open.
    const std::string path =
        (std::filesystem::path(folder_) / (name + "-" + std::to_string(++installed_) + ".ztv"))
            .string();
    if (!writeFileAtomically(path, file, error))
        return false;
    const int64_t id = writer::endgameIdForMaterial(name);
    // The table this one replaces is in memory whole; let it go.
    if (id >= 0)
        forgetTable(uint32_t(id));
    const int32_t men = openZtvFile(path.c_str());
    EndgameSlot *slot = id < 0 ? nullptr : lookupSlot(uint32_t(id));
    if (men <= 0 || !slot || !slot->record) {
        if (error)
            *error = "the library did not accept the table written for " + name;
        return false;
    }
    if (!loadWholeTable(*slot)) {
        if (error)
            *error = "the library could not read the exceptions of " + name;
        return false;
    }
    std::error_code ec;
    std::filesystem::remove(path, ec);  // everything is in memory now
    if (std::find(names_.begin(), names_.end(), name) == names_.end())
        names_.push_back(name);
    return true;
}

bool InstalledTables::has(const Material &material) const {
    return std::find(names_.begin(), names_.end(), material.name()) != names_.end();
}

int32_t InstalledTables::probe(ProbeBoard board) { return probePosition(board, 0, 0, 0, 0, 0); }

int32_t InstalledTables::probe(ProbeScratch &scratch, ProbeBoard board) {
    return probePosition(scratch, board, 0, 0, 0, 0, 0);
}

}  // namespace morvexil::builder
