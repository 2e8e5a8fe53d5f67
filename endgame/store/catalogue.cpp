#include "store/catalogue.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/sha256.h"
#include "store/block_cache.h"
#include "store/library_state.h"
#include "store/table_manifest.h"

namespace morvexil {

Catalogue &catalogue = *new Catalogue;

namespace {

constexpr std::string_view kZtvExtension = ".ztv";

// A file or table left out of the catalogue: logged in verbose mode and
// kept for the table summary, which the engine logs at every start.
void dropTable(const char *path, const char *format, ...) MORVEXIL_PRINTF(2);
void dropTable(const char *path, const char *format, ...) {
    char reason[400];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    logLine("%s", reason);
    catalogue.dropped.push_back(DroppedTable{path, reason});
}

void noteUnchecked(const std::string &name, const char *reason) {
    logLine("%s: %s", name.c_str(), reason);
    catalogue.unchecked.push_back(UncheckedTables{name, reason});
}

// Whether a table may be catalogued: always in a folder without a usable
// manifest; in one with a manifest, when its digest matches its line (a
// table the manifest does not list is taken unchecked, and said so).
bool passesManifest(const std::string &path, const std::string &name, ManifestStatus status,
                    const Manifest &manifest) {
    if (status != ManifestStatus::read)
        return true;
    const auto listed = manifest.find(name);
    if (listed == manifest.end()) {
        noteUnchecked(name, "not listed in MANIFEST.sha256, used unchecked");
        return true;
    }
    std::string digest;
    if (!sha256_of_file(path.c_str(), digest)) {
        dropTable(path.c_str(), "File read error(%s): the checksum cannot be computed",
                  path.c_str());
        return false;
    }
    if (digest != listed->second) {
        dropTable(path.c_str(),
                  "altered (its checksum differs from MANIFEST.sha256); table not used");
        return false;
    }
    return true;
}

// Frees what the slot owns but leaves the pointers as they are, so the caller must overwrite or
// discard the slot. Of blocks only the pointer array is freed here; what it points to belongs to
// wholeTable or the ring.
void freeSlotMemory(EndgameSlot &slot) {
    std::free(slot.decodeTable);
    std::free(const_cast<uint16_t **>(slot.blocks));
    std::free(slot.wholeTable);
}

// Both separators are accepted in directory names: Windows takes either,
// POSIX systems want '/'.
std::string nativePath(const char *path) {
    std::string p(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

// What is wrong with a record, or null when everything it points to lies
// inside the image and the file.
const char *recordProblem(const ZtvFile &file, const TableRecord &r, char *why, size_t whySize) {
    const uint64_t imageBytes = uint64_t(file.imageWords) * kImageWordBytes;
    if (!materialOfEndgameId(r.endgameId, nullptr)) {
        std::snprintf(why, whySize, "endgame id %u is no material of at most six men", r.endgameId);
        return why;
    }
    if (r.bytecodeOffset >= imageBytes) {
        std::snprintf(why, whySize, "bytecode offset %u lies outside the image", r.bytecodeOffset);
        return why;
    }
    for (int32_t i = 0; i < kTreeRoots; ++i) {
        if (r.roots[i] >= file.imageWords) {
            std::snprintf(why, whySize, "root %d at word %u lies outside the image", i, r.roots[i]);
            return why;
        }
    }
    if (!hasExceptionBlocks(r))
        return nullptr;

    if (r.blockShift >= 32 || r.subBlockShift > r.blockShift) {
        std::snprintf(why, whySize, "block shift %d and sub-block shift %d do not fit",
                      r.blockShift, r.subBlockShift);
        return why;
    }
    if (r.size == 0) {
        std::snprintf(why, whySize, "size 0");
        return why;
    }
    for (int32_t cls = 0; cls < 2; ++cls) {
        for (int32_t v = 0; v < 3; ++v) {
            if (mapException(r.exceptionMap, v, cls) == kImpossibleValue) {
                std::snprintf(why, whySize, "exception map %04x gives value 3", r.exceptionMap);
                return why;
            }
        }
    }
    if (r.codeDescriptionOffset >= imageBytes) {
        std::snprintf(why, whySize, "code description offset %u lies outside the image",
                      r.codeDescriptionOffset);
        return why;
    }
    const uint64_t blocks = blockCount(r);
    if (uint64_t(r.blockTableIndex) + blocks + 1 > file.imageWords) {
        std::snprintf(why, whySize, "block table of %llu blocks at word %u lies outside the image",
                      (unsigned long long)blocks, r.blockTableIndex);
        return why;
    }
    const uint8_t *table = file.image + uint64_t(r.blockTableIndex) * kImageWordBytes;
    uint32_t previous = readWord(table);
    for (uint64_t b = 1; b <= blocks; ++b) {
        const uint32_t offset = readWord(table + b * kImageWordBytes);
        if (offset < previous) {
            std::snprintf(why, whySize, "block %llu starts before block %llu",
                          (unsigned long long)b, (unsigned long long)(b - 1));
            return why;
        }
        previous = offset;
    }
    if (kArchiveHeaderBytes + kBlockUnitBytes * uint64_t(previous) > file.fileBytes) {
        std::snprintf(
            why, whySize, "exception blocks end at byte %llu, past the end of the file",
            (unsigned long long)(kArchiveHeaderBytes + kBlockUnitBytes * uint64_t(previous)));
        return why;
    }
    return nullptr;
}

void registerRecord(ZtvFile &file, const TableRecord *record) {
    const uint32_t id = record->endgameId;
    if (catalogue.egIdTableLength <= id) {
        const uint32_t length = 2 * id;
        catalogue.egIdTable = static_cast<EndgameSlot *>(
            checkedRealloc("egIdTable", catalogue.egIdTable, length, sizeof(EndgameSlot)));
        std::memset(catalogue.egIdTable + catalogue.egIdTableLength, 0,
                    size_t(length - catalogue.egIdTableLength) * sizeof(EndgameSlot));
        catalogue.egIdTableLength = length;
    }
    EndgameSlot &slot = catalogue.egIdTable[id];
    if (slot.record) {  // the later file answers for this endgame
        releaseFileHandle(slot);
        freeSlotMemory(slot);
    }
    slot = EndgameSlot{};
    slot.record = record;
    slot.path = file.path;
    slot.image = file.image;
    slot.source = &file;
    if (hasExceptionBlocks(*record)) {
        slot.file = &file;
        ++file.readers;
    }
}

}  // namespace

// Reverses constructZtVId: the leading base-5 digit is Black's men plus one, followed by White's
// men and then Black's, kings left out. Id 70 has the digits 2, 4, 0: a white queen against a
// black pawn. Ids that break the digit order are refused, so each material has one spelling.
// counts may be null when only validity matters.
bool materialOfEndgameId(uint32_t id, int32_t counts[kPieceCodes]) {
    if (id == 0 || id > kLargestEndgameId)
        return false;
    int32_t digits[8];
    int32_t n = 0;
    for (uint32_t rest = id; rest > 0; rest /= 5)
        digits[n++] = int32_t(rest % 5);
    // digits[n - 1] is the leading digit; the men follow from the top down.
    const int32_t men = n - 1;
    // The leading digit is never 0, so the men's digits after it keep their number even when they
    // are zeros for pawns.
    const int32_t black = digits[n - 1] - 1;
    // Four men besides the kings make the six-man limit.
    if (men > 4 || black > men)
        return false;
    const int32_t white = men - black;
    int32_t local[kPieceCodes] = {};
    local[kWhiteKing] = local[kBlackKing] = 1;
    for (int32_t i = 0; i < men; ++i) {
        const int32_t digit = digits[n - 2 - i];
        const bool isWhite = i < white;
        // Within one side the men come pawns first, queens last.
        if (i > 0 && i != white && digit < digits[n - 1 - i])
            return false;
        // The test above starts afresh at i == white, because Black's men are ordered separately
        // from White's.
        local[(isWhite ? kWhitePawn : kBlackPawn) + digit] += 1;
    }
    if (counts)
        std::memcpy(counts, local, sizeof local);
    return true;
}

// Counts both kings as well; an invalid id gives 0.
int32_t menOfEndgameId(uint32_t id) {
    int32_t counts[kPieceCodes];
    if (!materialOfEndgameId(id, counts))
        return 0;
    int32_t men = 0;
    for (int32_t c : counts)
        men += c;
    return men;
}

unsigned constructZtVId(const ProbeBoard *board) {
    int32_t black = 0;
    for (int32_t code = kBlackPawn; code <= kBlackQueen; ++code)
        black += board->counts[code];
    // Black's count plus one must fit in a single base-5 digit. The 0 returned here is an id that
    // materialOfEndgameId refuses, so no table is registered under it.
    if (black + 1 >= 5) {
        // Only a non-canonical board of more than six men gets here; no
        // table has such an id.
        logLine("constructZtVId overflow: too many pieces");
        return 0;
    }
    // A white queen against a black pawn starts at 2, becomes 2 * 5 + 4 = 14 and ends at 14 * 5 +
    // 0 = 70.
    unsigned id = unsigned(black + 1);
    for (int32_t code = kWhitePawn; code <= kWhiteQueen; ++code)
        for (int32_t i = 0; i < board->counts[code]; ++i)
            id = id * 5 + unsigned(code - kWhitePawn);
    for (int32_t code = kBlackPawn; code <= kBlackQueen; ++code)
        for (int32_t i = 0; i < board->counts[code]; ++i)
            id = id * 5 + unsigned(code - kBlackPawn);
    return id;
}

EndgameSlot *lookupSlot(unsigned id) {
    return id < catalogue.egIdTableLength ? &catalogue.egIdTable[id] : nullptr;
}

// The slot's link is cleared first, so a second call for the same slot does not lower the reader
// count again.
void releaseFileHandle(EndgameSlot &slot) {
    ZtvFile *file = slot.file;
    slot.file = nullptr;
    if (!file)
        return;
    if (--file->readers <= 0 && file->handle) {
        std::fclose(file->handle);
        file->handle = nullptr;
    }
}

int32_t openZtvFile(const char *path) {
    std::FILE *handle = std::fopen(path, "rb");
    if (!handle) {
        // Quiet in verbose mode as well; the summary still names it.
        catalogue.dropped.push_back(DroppedTable{path, "the file cannot be opened"});
        return 0;
    }
    const uint64_t bytes = platform::file_size(handle);

    ArchiveHeader header;
    if (std::fread(&header, sizeof header, 1, handle) != 1) {
        dropTable(path, "File read error(%s)[arcHead]", path);
        std::fclose(handle);
        return 0;
    }
    if (header.magic != kZtvMagic) {
        dropTable(path, "Not a valid ztv(%s).", path);
        std::fclose(handle);
        return 0;
    }
    const uint64_t imageBytes = uint64_t(header.imageWords) * kImageWordBytes;
    if (kArchiveHeaderBytes + imageBytes > bytes) {
        dropTable(path, "File read error(%s)[header %llu]: the file has only %llu bytes", path,
                  (unsigned long long)imageBytes, (unsigned long long)bytes);
        std::fclose(handle);
        return 0;
    }
    if (uint64_t(header.tableCount) * kTableRecordBytes > imageBytes) {
        dropTable(path, "Not a valid ztv(%s): %d table records do not fit in %u words", path,
                  header.tableCount, header.imageWords);
        std::fclose(handle);
        return 0;
    }
    // Two spare zero words let the bit readers look ahead safely.
    uint8_t *image =
        static_cast<uint8_t *>(checkedCalloc(path, size_t(header.imageWords) + 2, kImageWordBytes));
    if (imageBytes > 0 && std::fread(image, imageBytes, 1, handle) != 1) {
        dropTable(path, "File read error(%s)[header %llu]", path, (unsigned long long)imageBytes);
        std::fclose(handle);
        std::free(image);
        return 0;
    }

    ZtvFile *file = static_cast<ZtvFile *>(checkedCalloc("ztvFile", 1, sizeof(ZtvFile)));
    file->handle = handle;
    file->fileBytes = bytes;
    file->path = static_cast<char *>(checkedCalloc("path", std::strlen(path) + 1, 1));
    std::strcpy(file->path, path);
    file->image = image;
    file->imageWords = header.imageWords;
    catalogue.openedFiles.push_back(file);

    int32_t largest = 0;
    for (int32_t i = 0; i < header.tableCount; ++i) {
        const auto *record =
            reinterpret_cast<const TableRecord *>(image + size_t(i) * kTableRecordBytes);
        char why[160];
        if (const char *problem = recordProblem(*file, *record, why, sizeof why)) {
            dropTable(path, "Damaged table record %d in %s: %s; table skipped", i, path, problem);
            continue;
        }
        registerRecord(*file, record);
        largest = std::max(largest, menOfEndgameId(record->endgameId));
    }
    // Tables without exception blocks never read the file again.
    if (file->readers == 0) {
        std::fclose(handle);
        file->handle = nullptr;
    }
    return largest;
}

int32_t scanDirectory(const char *directory) {
    std::string dir = nativePath(directory);
    std::vector<std::string> names = platform::folder_files(dir, kZtvExtension);
    // A fixed order decides which of two files of one endgame answers: the
    // one whose name sorts last.
    std::sort(names.begin(), names.end());

    Manifest manifest;
    std::vector<std::string> problems;
    const ManifestStatus status =
        names.empty() ? ManifestStatus::absent : loadManifest(dir, manifest, problems);
    for (const std::string &problem : problems)
        logLine("%s: %s", dir.c_str(), problem.c_str());
    if (!names.empty() && status == ManifestStatus::absent)
        noteUnchecked(dir, "no MANIFEST.sha256 beside the tables, they are used unchecked");
    else if (!names.empty() && status == ManifestStatus::unreadable)
        noteUnchecked(dir, "MANIFEST.sha256 cannot be read, the tables are used unchecked");

    int32_t largest = 0;
    for (const std::string &name : names) {
        const std::string path = pathInFolder(dir, name);
        if (passesManifest(path, name, status, manifest))
            largest = std::max(largest, openZtvFile(path.c_str()));
    }
    return largest;
}

bool forgetTable(uint32_t id) {
    EndgameSlot *slot = lookupSlot(id);
    if (!slot || !slot->record)
        return true;
    if (slot->blocks && !slot->wholeTable)
        return false;
    ZtvFile *source = slot->source;
    releaseFileHandle(*slot);
    freeSlotMemory(*slot);
    *slot = EndgameSlot{};
    for (uint32_t other = 0; other < catalogue.egIdTableLength; ++other)
        if (catalogue.egIdTable[other].source == source)
            return true;
    const auto at = std::find(catalogue.openedFiles.begin(), catalogue.openedFiles.end(), source);
    if (at != catalogue.openedFiles.end()) {
        if (source->handle)
            std::fclose(source->handle);
        std::free(source->image);
        std::free(source->path);
        std::free(source);
        catalogue.openedFiles.erase(at);
    }
    return true;
}

void forgetCatalogue() {
    forgetBlockCache();  // its records name slots of this catalogue
    for (uint32_t id = 0; id < catalogue.egIdTableLength; ++id) {
        releaseFileHandle(catalogue.egIdTable[id]);
        freeSlotMemory(catalogue.egIdTable[id]);
    }
    for (ZtvFile *file : catalogue.openedFiles) {
        if (file->handle)
            std::fclose(file->handle);
        std::free(file->image);
        std::free(file->path);
        std::free(file);
    }
    catalogue.openedFiles.clear();
    catalogue.dropped.clear();
    catalogue.unchecked.clear();
    std::free(catalogue.egIdTable);
    catalogue.egIdTable = nullptr;
    catalogue.egIdTableLength = 0;
}

}  // namespace morvexil
