// Damaged variants of good ZTV files.
#include "damaged_files.h"

#include "writer/run_length_code.h"

#include <algorithm>
#include <cstring>

namespace morvexil::writer {

namespace {

constexpr size_t kImage = kArchiveHeaderBytes;  // file offset of image byte 0

// Returns 0 for a word that does not lie wholly inside the file, so short files can be read
// without a check; the caller can't tell this from a stored 0.
uint32_t getWord(const std::vector<uint8_t> &f, size_t at) {
    uint32_t w = 0;
    if (at + 4 <= f.size())
        std::memcpy(&w, f.data() + at, 4);
    return w;
}
// Does nothing when the word would cross the end of the file: it never grows the file, and damage
// aimed outside leaves the bytes as they were.
void setWord(std::vector<uint8_t> &f, size_t at, uint32_t w) {
    if (at + 4 <= f.size())
        std::memcpy(f.data() + at, &w, 4);
}
void setHalf(std::vector<uint8_t> &f, size_t at, uint16_t h) {
    if (at + 2 <= f.size())
        std::memcpy(f.data() + at, &h, 2);
}

// File offsets of record fields.
size_t recordField(const RecordLayout &r, size_t fieldByte) {
    return kImage + r.recordByte + fieldByte;
}
constexpr size_t kSizeField = 4, kBytecodeField = 8, kRootsField = 12, kDescriptionField = 292,
                 kBlockTableField = 296, kMapField = 300, kBlockShiftField = 302,
                 kSubBlockShiftField = 303;

// The file with `extra` appended to its image (the blocks behind it move,
// so every block table entry moves with them); returns the image byte
// offset of the new area.
size_t growImage(std::vector<uint8_t> &f, const FileLayout &layout, std::vector<uint8_t> extra) {
    // The image is counted in words, so the new area is padded to whole words; this also keeps the
    // shift of the two-byte block offsets exact.
    while (extra.size() % 4)
        extra.push_back(0);
    size_t imageEnd = kImage + size_t(layout.imageWords) * 4;
    f.insert(f.begin() + long(imageEnd), extra.begin(), extra.end());
    setWord(f, 8, uint32_t(layout.imageWords + extra.size() / 4));
    for (const RecordLayout &r : layout.records) {
        if (r.blockShift < 2)
            continue;
        // The table has blockCount + 1 entries, the last being the end of the last block, hence
        // <=. Entries count units of two bytes from the image's start, so 12 added bytes raise
        // each by 6.
        for (uint64_t b = 0; b <= r.blockCount; ++b) {
            size_t at = kImage + (r.blockTableWord + b) * 4;
            setWord(f, at, getWord(f, at) + uint32_t(extra.size() / 2));
        }
    }
    return imageEnd - kImage;
}

}  // namespace

std::vector<DamagedFile> damagedVariants(const std::vector<uint8_t> &file,
                                         const FileLayout &layout) {
    std::vector<DamagedFile> out;
    auto add = [&](std::string name, auto &&damage) {
        DamagedFile d{std::move(name), file};
        damage(d.bytes);
        out.push_back(std::move(d));
    };
    const size_t imageBytes = size_t(layout.imageWords) * 4;
    const uint32_t words = layout.imageWords;

    add("empty file", [](auto &f) { f.clear(); });
    add("header cut short", [](auto &f) { f.resize(12); });
    add("image cut short", [&](auto &f) { f.resize(kImage + imageBytes / 2); });
    add("wrong magic", [](auto &f) { setWord(f, 12, 0xA7EF72C4u); });
    // Past the end even where the exception blocks after the image are long.
    add("word count larger than the file",
        [&](auto &f) { setWord(f, 8, uint32_t(f.size() / 4) + 1000); });
    add("word count near 2^32", [](auto &f) { setWord(f, 8, 0xFFFFFFF0u); });
    add("table count beyond the image", [&](auto &f) {
        setHalf(f, 16, uint16_t(std::min<size_t>(imageBytes / kTableRecordBytes + 1, 0xFFFF)));
    });
    add("table count 65535", [](auto &f) { setHalf(f, 16, 0xFFFF); });
    add("no table records", [](auto &f) { setHalf(f, 16, 0); });

    if (layout.records.empty())
        return out;
    const RecordLayout &r = layout.records.front();
    add("endgame id 0", [&](auto &f) { setWord(f, recordField(r, 0), 0); });
    add("endgame id 2^32-1", [&](auto &f) { setWord(f, recordField(r, 0), 0xFFFFFFFFu); });
    add("endgame id of no material", [&](auto &f) { setWord(f, recordField(r, 0), 3); });
    add("size 0", [&](auto &f) { setWord(f, recordField(r, kSizeField), 0); });
    add("size 2^32-1", [&](auto &f) { setWord(f, recordField(r, kSizeField), 0xFFFFFFFFu); });
    add("bytecode offset outside the image",
        [&](auto &f) { setWord(f, recordField(r, kBytecodeField), uint32_t(imageBytes + 64)); });
    add("bytecode offset at the image's last byte",
        [&](auto &f) { setWord(f, recordField(r, kBytecodeField), uint32_t(imageBytes - 1)); });
    add("root outside the image", [&](auto &f) {
        for (int k = 0; k < kRootCount; ++k)
            setWord(f, recordField(r, kRootsField + 4 * size_t(k)), words + 5);
    });
    add("root 2^32-1", [&](auto &f) {
        for (int k = 0; k < kRootCount; ++k)
            setWord(f, recordField(r, kRootsField + 4 * size_t(k)), 0xFFFFFFFFu);
    });
    // Every root at the image's last word, which says "continue with the
    // next word": the walk must stop at the image's end.
    add("tree runs off the image", [&](auto &f) {
        for (int k = 0; k < kRootCount; ++k)
            setWord(f, recordField(r, kRootsField + 4 * size_t(k)), words - 1);
        setWord(f, kImage + imageBytes - 4, (kNextWord << 22) | (kNextWord << 27));
    });
    add("tree skip past the end", [&](auto &f) {
        size_t root = kImage + size_t(r.rootWord[0]) * 4;
        setWord(f, root, (getWord(f, root) & 0x3FFFFFu) | (kSkipTo << 22) | (kSkipTo << 27));
        setWord(f, root + 4, 0x7FFFFFFFu);
    });
    add("tree skip 2^32-1", [&](auto &f) {
        size_t root = kImage + size_t(r.rootWord[0]) * 4;
        setWord(f, root, (getWord(f, root) & 0x3FFFFFu) | (kSkipTo << 22) | (kSkipTo << 27));
        setWord(f, root + 4, 0xFFFFFFFFu);
    });
    add("tree outcome 24", [&](auto &f) {
        size_t root = kImage + size_t(r.rootWord[0]) * 4;
        setWord(f, root, (getWord(f, root) & 0x3FFFFFu) | (24u << 22) | (24u << 27));
    });
    add("tree outcome 31", [&](auto &f) {
        size_t root = kImage + size_t(r.rootWord[0]) * 4;
        setWord(f, root, (getWord(f, root) & 0x3FFFFFu) | (31u << 22) | (31u << 27));
    });
    add("node program offset past the image", [&](auto &f) {
        size_t root = kImage + size_t(r.rootWord[0]) * 4;
        setWord(f, root, (getWord(f, root) & ~0x3FFFFFu) | 0x3FFFFFu);
    });
    add("program without end byte", [&](auto &f) {
        std::fill(f.begin() + long(kImage + layout.bytecodeBegin),
                  f.begin() + long(kImage + imageBytes), 12);
    });
    add("program underflows the stack", [&](auto &f) {
        f[kImage + layout.bytecodeBegin] = 35;  // boolAnd with an empty stack
        f[kImage + layout.bytecodeBegin + 1] = kProgramEnd;
    });
    add("empty program", [&](auto &f) { f[kImage + layout.bytecodeBegin] = kProgramEnd; });
    add("exception map with value 3",
        [&](auto &f) { setHalf(f, recordField(r, kMapField), 0xFFFF); });
    add("block shift 32", [&](auto &f) { f[recordField(r, kBlockShiftField)] = 32; });
    add("block shift 255", [&](auto &f) { f[recordField(r, kBlockShiftField)] = 255; });

    // Damage to exception data, for the first record that has some.
    auto withBlocks = std::find_if(layout.records.begin(), layout.records.end(),
                                   [](const RecordLayout &x) { return x.blockShift >= 2; });
    if (withBlocks == layout.records.end())
        return out;
    const RecordLayout &e = *withBlocks;
    const size_t table = kImage + e.blockTableWord * 4;

    add("sub-block shift above block shift",
        [&](auto &f) { f[recordField(e, kSubBlockShiftField)] = uint8_t(e.blockShift + 1); });
    add("sub-block shift 40", [&](auto &f) { f[recordField(e, kSubBlockShiftField)] = 40; });
    add("block shift 2 with the lists of larger blocks", [&](auto &f) {
        f[recordField(e, kBlockShiftField)] = 2;
        f[recordField(e, kSubBlockShiftField)] = 0;
    });
    add("code description outside the image",
        [&](auto &f) { setWord(f, recordField(e, kDescriptionField), uint32_t(imageBytes + 8)); });
    add("code description at the image's last byte", [&](auto &f) {
        setWord(f, recordField(e, kDescriptionField), uint32_t(imageBytes - 1));
        f[kImage + imageBytes - 1] = 0x27;  // width 4 (and lengths cut off)
    });
    add("block table outside the image",
        [&](auto &f) { setWord(f, recordField(e, kBlockTableField), words + 1); });
    add("block table running past the image",
        [&](auto &f) { setWord(f, recordField(e, kBlockTableField), words - 1); });
    add("block offsets out of order", [&](auto &f) {
        uint64_t b = 0;
        while (b < e.blockCount && getWord(f, table + 4 * (b + 1)) == getWord(f, table + 4 * b))
            ++b;
        setWord(f, table + 4 * (b + 1), getWord(f, table + 4 * b) - 1);
    });
    add("block offset before the image", [&](auto &f) { setWord(f, table, 0); });
    add("last block past the end of the file",
        [&](auto &f) { setWord(f, table + 4 * e.blockCount, 0xFFFFFFF0u); });
    add("blocks cut short", [&](auto &f) {
        f.resize(std::max<size_t>(size_t(e.firstBlockFileByte) + 1, f.size() - 3));
    });

    // The first non-empty block, its directory and its lists.
    uint64_t b = 0;
    while (b < e.blockCount && getWord(file, table + 4 * (b + 1)) == getWord(file, table + 4 * b))
        ++b;
    if (b < e.blockCount) {
        size_t blockAt = kImage + 2 * size_t(getWord(file, table + 4 * b));
        size_t blockEnd = kImage + 2 * size_t(getWord(file, table + 4 * (b + 1)));
        size_t directory = size_t(2) << (e.blockShift - e.subBlockShift);
        size_t entry = blockAt;
        while (entry + 2 <= blockAt + directory && file[entry] == 0 && file[entry + 1] == 0)
            entry += 2;
        add("directory entry past its block", [&](auto &f) { setHalf(f, entry, 0xFFFF); });
        add("directory entry inside the directory", [&](auto &f) { setHalf(f, entry, 1); });
        add("directory entry at the block's last byte",
            [&](auto &f) { setHalf(f, entry, uint16_t(blockEnd - blockAt - 1)); });
        add("lists all one bits", [&](auto &f) {
            std::fill(f.begin() + long(blockAt + directory), f.begin() + long(blockEnd), 0xFF);
        });
        add("lists all zero bits", [&](auto &f) {
            std::fill(f.begin() + long(blockAt + directory), f.begin() + long(blockEnd), 0x00);
        });
    }

    // Code descriptions the reader must refuse, placed in a new area at the
    // end of the image.
    auto badCode = [&](std::string name, std::vector<uint8_t> description) {
        DamagedFile d{std::move(name), file};
        description.insert(description.end(), 8, 0);
        size_t at = growImage(d.bytes, layout, description);
        setWord(d.bytes, recordField(e, kDescriptionField), uint32_t(at));
        out.push_back(std::move(d));
    };
    CodeLengths lengths{};
    for (int s = 0; s < 15; ++s)
        lengths[size_t(s)] = uint8_t(s + 1);
    lengths[15] = lengths[16] = 16;  // complete, but 16 bits long
    badCode("code longer than 15 bits", codeLengthDescription(lengths));
    lengths = {};
    lengths[0] = lengths[1] = lengths[2] = 2;
    badCode("incomplete code", codeLengthDescription(lengths));
    lengths[3] = lengths[4] = 2;
    badCode("over-full code", codeLengthDescription(lengths));
    lengths = {};
    lengths[0] = 1;
    badCode("single code word", codeLengthDescription(lengths));
    badCode("no code words", codeLengthDescription(CodeLengths{}));
    lengths = {};
    lengths[10] = 31;
    lengths[11] = 31;
    badCode("code lengths of 31 bits", codeLengthDescription(lengths));
    return out;
}

// The choices are drawn from one generator in a fixed order, so a file and a seed reproduce the
// same damage. Adding, removing or reordering a call of next changes what existing seeds produce.
void mutateFile(std::vector<uint8_t> &bytes, uint64_t seed) {
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull;
    auto next = [&]() {  // splitmix64
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    // With no byte to aim at, position would take a remainder by 0.
    if (bytes.empty()) {
        bytes.push_back(uint8_t(next()));
        return;
    }
    // Most of the structure lies in the header and image: aim there often.
    uint32_t imageWords = getWord(bytes, 8);
    // The word count may itself be damaged; capped at 2^28 it gives at most 2^30 image bytes,
    // which fits a 32-bit size_t too. A file shorter than 12 bytes reads as 0 words.
    size_t structured = std::min<size_t>(
        bytes.size(), kImage + size_t(std::min<uint32_t>(imageWords, 1u << 28)) * 4);
    auto position = [&]() {
        size_t limit = (next() & 1) && structured > 0 ? structured : bytes.size();
        return size_t(next() % limit);
    };
    // Limits of 8, 16 and 32 bits, the largest program offset of a node word, and node words with
    // chosen outcomes in the two 5-bit fields.
    static constexpr uint32_t kInteresting[] = {0,
                                                1,
                                                2,
                                                0x7F,
                                                0xFF,
                                                0xFFFF,
                                                0x7FFFFFFF,
                                                0xFFFFFFFF,
                                                0x80000000,
                                                0x3FFFFF,
                                                25u << 22 | 25u << 27,
                                                27u << 22 | 26u << 27,
                                                24u << 27};
    int steps = 1 + int(next() % 4);
    for (int i = 0; i < steps && !bytes.empty(); ++i) {
        // Bit flips take two of the six cases, so they are twice as likely as each other kind.
        switch (next() % 6) {
        case 0:
        case 1: bytes[position()] ^= uint8_t(1u << (next() % 8)); break;
        case 2: bytes[position()] = uint8_t(next()); break;
        case 3: {
            // Rounded down to a word boundary, 14 to 12 for example, so that a whole field is hit
            // rather than parts of two; setWord ignores a word that does not fit at the end.
            size_t at = position() & ~size_t(3);
            uint32_t value =
                (next() & 1) ? kInteresting[next() % std::size(kInteresting)] : uint32_t(next());
            setWord(bytes, at, value);
            break;
        }
        case 4: bytes.resize(position()); break;
        default: {
            size_t at = position();
            uint8_t v = uint8_t(next());
            size_t n = std::min<size_t>(bytes.size() - at, 1 + next() % 64);
            std::fill_n(bytes.begin() + long(at), n, v);
            break;
        }
        }
    }
}

}  // namespace morvexil::writer
