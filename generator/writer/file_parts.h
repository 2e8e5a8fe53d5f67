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

// The trees of a file as chunks of node words. A chunk begins at a root or
// at a node that several parents share; the nodes below it that nothing
// else uses follow inline, and a shared node is reached by a jump to its
// own chunk. Chunks are ordered so that every jump goes forward, as the
// reader requires, when they are laid out one after another.
struct EncodedTrees {
    ProgramArea programs;
    std::vector<std::vector<uint32_t>> chunks;
    std::vector<size_t> rootChunk;  // per root given, its chunk
    // A skip word still to be filled in once the chunks have their places:
    // the node before it continues at the start of chunk `target`.
    struct Jump {
        size_t chunk, word, target;
    };
    std::vector<Jump> jumps;
};

// Encodes distinct roots (a lone leaf becomes one node whose both outcomes
// are that leaf). Empty string on success, else why they cannot be written.
std::string encodeTrees(const std::vector<Tree> &roots, bool checkPrograms, EncodedTrees &out);

// The skip word of a jump, given the word offset of every chunk.
uint32_t jumpSkip(const EncodedTrees::Jump &jump, const std::vector<uint32_t> &chunkWord);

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
