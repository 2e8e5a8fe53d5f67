// Pieces the file assembly is made of: encoded rule-model trees with their
// shared bytecode area, and encoded exception blocks.
#pragma once

#include "writer/run_length_code.h"
#include "writer/ztv_writer.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace morvexil::writer {

// The bytecode area shared by all tables of a file; identical programs are
// stored once.
class ProgramArea {
public:
    // Byte offset of the program inside the area (appending it when new).
    uint32_t offsetOf(const Program &program);
    const std::vector<uint8_t> &bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    std::map<Program, uint32_t> offsets_;
};

// Checks one test program: known opcodes, no stack underflow, one value
// left, depth within the reader's stack. Empty string when sound.
std::string checkProgram(const Program &program);

// Appends the node words of a tree (a lone leaf becomes one node whose both
// outcomes are that leaf). Empty string on success, else why the tree
// cannot be written.
std::string encodeTree(const Tree &tree, ProgramArea &programs, bool checkPrograms,
                       std::vector<uint32_t> &words);

// A table's exception data: the code lengths, then every block's bytes
// (blocks of no exceptions are empty) and the block table relative to the
// first block, in 16-bit units.
struct EncodedExceptions {
    CodeLengths lengths{};
    std::vector<uint8_t> data;          // all blocks, each of even length
    std::vector<uint64_t> blockStarts;  // blocks + 1 entries, in 16-bit units
};

// Encodes the exceptions of one table (sorted, no duplicates, all below
// indexCount) with the given shifts. Empty string on success.
std::string encodeExceptions(const ExceptionList &exceptions, uint64_t indexCount, int blockShift,
                             int subBlockShift, EncodedExceptions &out);

// Block and sub-block shifts worth trying for the exception density of a
// table; the writer keeps the one that gives the smallest file.
std::vector<std::pair<int, int>> blockShiftCandidates(uint64_t exceptionCount, uint64_t indexCount);

}  // namespace morvexil::writer
