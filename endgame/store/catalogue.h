// The catalogue: every table found in the endgame directories, indexed
// directly by its endgame id.
//
// The endgame id is a base-5 number: a leading digit of (black non-king men
// + 1), then one digit per white man and one per black man (0 pawn,
// 1 knight, 2 bishop, 3 rook, 4 queen), each side's men in that order.
// K+R v K = 8, K+Q v K = 9, K+P v K = 5, K+R v K+P = 65.
#ifndef MORVEXIL_STORE_CATALOGUE_H
#define MORVEXIL_STORE_CATALOGUE_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "rules/probe_board.h"
#include "store/ztv_format.h"

namespace morvexil {

// One opened ZTV file, shared by all tables it holds. The image stays in
// memory for the life of the process; the handle is closed once no table
// reads blocks through it any more.
struct ZtvFile {
    std::FILE *handle;
    int32_t readers;  // tables that still read blocks through handle
    uint64_t fileBytes;
    char *path;
    uint8_t *image;  // imageWords * 4 bytes, plus zero padding
    uint32_t imageWords;
};

struct EndgameSlot {
    const TableRecord *record;  // inside the image; null for an unused slot
    const char *path;
    const uint8_t *image;
    ZtvFile *file;            // null once the whole table is in memory
    uint32_t *decodeTable;    // built at the first need (exception_code.h)
    const uint16_t **blocks;  // per block: its data in memory, or null
    uint16_t *wholeTable;     // all blocks, when the table was read whole
    int32_t probes;
    int32_t cacheHits;
    int32_t released;
    int32_t diskReads;
    int32_t failedReads;
    // Not in the summaries:
    ZtvFile *source;      // the file the record lives in, never null when used
    int32_t decodeState;  // 0 not built, 1 built, -1 the code is unusable
    int32_t unusable;     // damaged data found: probes needing this table answer 10
};

// A file, or one table of a file, that the scans left out of the
// catalogue, and why (the message verbose mode logs).
struct DroppedTable {
    std::string path;
    std::string reason;
};

// Tables used without a check: a folder without a readable checksum
// manifest (`name` is the folder), or a table that its folder's manifest
// does not list (`name` is the file name).
struct UncheckedTables {
    std::string name;
    std::string reason;
};

// Every table the scans catalogued, the files they opened and what they
// left out, for the life of the process.
struct Catalogue {
    EndgameSlot *egIdTable = nullptr;  // indexed by endgame id
    uint32_t egIdTableLength = 0;
    std::vector<ZtvFile *> openedFiles;
    std::vector<DroppedTable> dropped;
    std::vector<UncheckedTables> unchecked;
    // Whether probes count into the slots' statistics (the summaries). On
    // by default; a table builder that probes the same slots from many
    // threads at once turns it off: every count would move the slot's
    // cache line from core to core, and nobody reads those summaries there.
    bool slotStatistics = true;
};

// Never destroyed: the files and slots stay reachable until the process
// ends, whatever runs during its exit.
extern Catalogue &catalogue;

// Adds one to a slot's statistics counter. Where several threads probe, a
// count may miss one, but no thread reads a value torn by another.
inline void countInSlot(int32_t &counter) {
    if (!catalogue.slotStatistics)
        return;
    std::atomic_ref<int32_t> c(counter);
    c.store(c.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// Largest id a material of at most six men (four besides the kings) can have.
inline constexpr uint32_t kLargestEndgameId = 3124;

// Scans one directory for *.ztv files (either '/' or '\' may separate the
// path's parts); returns the largest number of men of any table it
// catalogued. When the folder has a checksum manifest, a table whose
// digest differs from its line is dropped, so that no probe ever reads it.
int32_t scanDirectory(const char *directory);

// Reads one file's header and image and catalogues its tables; returns the
// largest number of men among them, 0 when the file was not usable.
int32_t openZtvFile(const char *path);

// Endgame id of the board's material (counts only).
unsigned constructZtVId(const ProbeBoard *board);

// Number of men (kings included) of a table with this id; 0 when no
// material of at most six men has this id.
int32_t menOfEndgameId(uint32_t id);

// Men counts per piece code of the canonical material of an id (kings 1);
// false when no material has this id.
bool materialOfEndgameId(uint32_t id, int32_t counts[kPieceCodes]);

// The slot of an id, or null when the id lies beyond the array.
EndgameSlot *lookupSlot(unsigned id);

// Drops one table's use of its file handle (closing it after the last one).
void releaseFileHandle(EndgameSlot &slot);

// Drops one table from the catalogue and frees what only it used, its
// file's image too once no other table of the catalogue lives in it. A
// table builder replaces the tables it hands to the library many times;
// each earlier one would otherwise stay in memory. Only for tables read
// whole or without exception blocks (none of whose blocks can be in the
// block cache); false, and nothing dropped, for any other.
bool forgetTable(uint32_t id);

// Forgets every catalogued table and the block cache, as if no directory
// had been scanned, and frees their memory. Used between test scenarios.
void forgetCatalogue();

}  // namespace morvexil

#endif  // MORVEXIL_STORE_CATALOGUE_H
