// Damaged variants of a good ZTV file, for tests of the reader's defences
// and as seeds of its fuzz tests: truncations, a wrong magic, word counts
// and offsets pointing outside the file, broken trees and programs, block
// tables out of order, bad code descriptions and damaged exception lists.
#pragma once

#include "writer/ztv_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace morvexil::writer {

struct DamagedFile {
    std::string name;  // what was damaged, e.g. "wrong magic"
    std::vector<uint8_t> bytes;
};

// One variant per kind of damage that the layout allows (a file without
// exception data yields no block variants).
std::vector<DamagedFile> damagedVariants(const std::vector<uint8_t> &file,
                                         const FileLayout &layout);

// Deterministic random damage for fuzzing: a few byte flips, overwritten
// words, or a truncation, chosen from the seed. Never grows the file by
// more than a few bytes.
void mutateFile(std::vector<uint8_t> &bytes, uint64_t seed);

}  // namespace morvexil::writer
