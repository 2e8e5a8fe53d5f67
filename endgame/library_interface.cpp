// The five exports of the library: initialisation, the probe with its
// argument checks, the two statistics reports and the EPD text of a
// canonical position.
#include "morvexil.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/file_system.h"
#include "base/text.h"
#include "probe_resolution.h"
#include "rules/probe_board.h"
#include "store/block_cache.h"
#include "store/canonical.h"
#include "store/catalogue.h"
#include "store/exception_code.h"
#include "store/library_state.h"

namespace morvexil {
namespace {

constexpr size_t kLongestDirectoryList = 256;
constexpr int32_t kMostMen = 6;
constexpr char kPieceLetters[] = "KPNBRQkpnbrq";

// sprintEPD's longest text: eight full ranks and their seven slashes, the
// side to move, " - " for the castling rights, an en-passant square and
// the closing blank.
constexpr int32_t kLongestEpdText = 8 * 8 + 7 + 2 + 3 + 2 + 1;
static_assert(kLongestEpdText + 1 == ZTV_EPD_BUFFER_SIZE);

// The system the library was built for, as its banner names it.
#if defined(_WIN32)
constexpr const char *kSystemName = "Windows";
#elif defined(__linux__)
constexpr const char *kSystemName = "Linux";
#else
constexpr const char *kSystemName = "POSIX systems";
#endif

constexpr size_t kSummaryBytes = 32768;

// Probe statistics summed over all probe summaries.
struct RunningTotals {
    int32_t probes, cacheHits, diskReads, released, failedReads;
};

// The two statistics reports: their text, which both return and the next
// call of either overwrites, and the totals the table report adds up.
struct Reports {
    char summaryBuffer[kSummaryBytes];
    size_t summaryLength;
    RunningTotals totals;
};

Reports reports;

void startSummary() {
    reports.summaryLength = 0;
    reports.summaryBuffer[0] = '\0';
}

// Appends to the report, cut to fit the buffer when a catalogue is very
// large.
void appendSummary(const char *format, ...) MORVEXIL_PRINTF(1);
void appendSummary(const char *format, ...) {
    char *buffer = reports.summaryBuffer;
    size_t &length = reports.summaryLength;
    if (length + 1 >= kSummaryBytes)
        return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer + length, kSummaryBytes - length, format, args);
    va_end(args);
    if (n > 0)
        length = std::min(length + size_t(n), kSummaryBytes - 1);
}

const char *fileNameOf(const char *path) {
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

// Directory names are separated by white space or ';'.
bool isSeparator(char c) { return c == ';' || is_white_space(c); }

int32_t fileOf(int32_t square) { return square & 7; }
int32_t rankOf(int32_t square) { return square >> 3; }

// Checks of the probe arguments that cost next to nothing; they run in every
// mode because a bad list would otherwise index outside the board or the
// table. Returns 0 when the lists are sound, else the result code, with the
// reason logged in verbose mode. The men are counted into `board`.
int32_t checkArguments(const int32_t *pieces, const int32_t *squares, int32_t epSquare,
                       int32_t blackToMove, ProbeBoard &board) {
    std::memset(&board, 0, sizeof board);
    board.epSquare = kNoSquare;
    board.blackToMove = blackToMove ? 1 : 0;
    if (!pieces || !squares) {
        logLine("probeZTV: no piece or square list");
        return ZTV_BAD_ARGUMENTS;
    }
    int32_t men = 0;
    uint64_t occupied = 0;
    bool twoOnOneSquare = false;
    // Five men of one kind fit no board of this library; with a seventh man
    // in the list that is simply "no table", as for any list that long.
    bool tooManyOfOneKind = false;
    for (; men < kMostMen && pieces[men] != kNoPiece; ++men) {
        const int32_t code = pieces[men], square = squares[men];
        if (code < 0 || code >= kPieceCodes || square < 0 || square > 63) {
            logLine("probeZTV: piece %d has piece type %d and square %d", men, code, square);
            return ZTV_BAD_ARGUMENTS;
        }
        if (isPawnCode(code) && (rankOf(square) == 0 || rankOf(square) == 7)) {
            logLine("probeZTV: pawns are not allowed on first or last rank");
            return ZTV_BAD_ARGUMENTS;
        }
        if (board.counts[code] == kMaxMenPerCode) {
            tooManyOfOneKind = true;
            continue;
        }
        board.squares[code][board.counts[code]++] = square;
        twoOnOneSquare |= (occupied >> square) & 1;
        occupied |= uint64_t(1) << square;
    }
    if (epSquare != kNoSquare) {
        const bool blackMoves = board.blackToMove != 0;
        if (epSquare < 0 || epSquare > 63 || (epSquare & 56) != (blackMoves ? 16 : 40)) {
            logLine("probeZTV: invalid ep rank");
            return ZTV_BAD_ARGUMENTS;
        }
        // The pawn that just made its double step, and one beside it to take it.
        const int32_t victimSquare = blackMoves ? epSquare + 8 : epSquare - 8;
        const int32_t victim = blackMoves ? kWhitePawn : kBlackPawn;
        const int32_t capturer = blackMoves ? kBlackPawn : kWhitePawn;
        auto hasPawn = [&](int32_t code, int32_t square) {
            for (int32_t i = 0; i < board.counts[code]; ++i)
                if (board.squares[code][i] == square)
                    return true;
            return false;
        };
        const bool matches = hasPawn(victim, victimSquare) &&
                             ((fileOf(epSquare) > 0 && hasPawn(capturer, victimSquare - 1)) ||
                              (fileOf(epSquare) < 7 && hasPawn(capturer, victimSquare + 1)));
        if (!matches) {
            logLine("probeZTV: passantSq doesn't match pawns");
            return ZTV_BAD_ARGUMENTS;
        }
        board.epSquare = epSquare;
    }
    if (men == kMostMen && pieces[men] != kNoPiece) {
        logLine("probeZTV: To many pieces");
        return ZTV_NO_TABLE;
    }
    if (tooManyOfOneKind || board.counts[kWhiteKing] != 1 || board.counts[kBlackKing] != 1) {
        logLine("probeZTV: There must be one king of each color");
        return ZTV_BAD_ARGUMENTS;
    }
    // Two men on one square, or a man on the en-passant square or on the
    // square the double-stepping pawn came from.
    if (board.epSquare != kNoSquare) {
        const int32_t from = board.blackToMove ? board.epSquare - 8 : board.epSquare + 8;
        twoOnOneSquare |= ((occupied >> board.epSquare) & 1) || ((occupied >> from) & 1);
    }
    if (twoOnOneSquare) {
        logLine("probeZTV: position is illegal");
        return ZTV_ILLEGAL;
    }
    return 0;
}

}  // namespace
}  // namespace morvexil

using namespace morvexil;

extern "C" {

int32_t MORVEXIL_CALL initializeZtv(const char *dirList, int32_t verbose, int32_t ramMegabytes,
                                    int32_t loadAll) {
    library.verboseFlag = verbose;
    char banner[80];
    std::snprintf(banner, sizeof banner, "Morvexil 2.1 endgame tables (ZTV reader for %s)",
                  kSystemName);
    // Standard output belongs to the host program: an engine speaks its
    // protocol there, and a line of the library's own would be read as a
    // command or break the protocol. In quiet mode the banner goes to
    // standard error.
    if (verbose)
        logLine("%s", banner);
    else {
        std::fprintf(stderr, "%s\n", banner);
        std::fflush(stderr);
    }
    if (library.initializationResult != 0) {
        logLine("Already initialized");
        return library.initializationResult;
    }
    if (!dirList)
        dirList = "";
    logLine("initializeZtv(%s)", dirList);
    if (std::strlen(dirList) > kLongestDirectoryList)
        return 0;

    acquireLibraryLock();
    platform::raise_open_file_limit();
    char copy[kLongestDirectoryList + 1];
    std::strcpy(copy, dirList);
    int32_t largest = 0;
    for (char *p = copy; *p;) {
        while (*p && isSeparator(*p))
            ++p;
        if (!*p)
            break;
        char *name = p;
        while (*p && !isSeparator(*p))
            ++p;
        const bool more = *p != '\0';
        *p = '\0';
        largest = std::max(largest, scanDirectory(name));
        if (more)
            ++p;
    }
    setCacheBudget(ramMegabytes);
    applyLoadPolicy(loadAll);
    releaseLibraryLock();
    library.initializationResult = largest;
    return largest;
}

int32_t MORVEXIL_CALL probeZTV(const int32_t *pieces, const int32_t *squares, int32_t epSquare,
                               int32_t blackToMove, int32_t cacheOnly) {
    ProbeBoard board;
    if (const int32_t refused = checkArguments(pieces, squares, epSquare, blackToMove, board))
        return refused;
    if (library.verboseFlag) {
        ProbeBoard derived = board;
        deriveBoard(derived);
        if (boardIsIllegal(derived)) {
            logLine("probeZTV: position is illegal");
            return ZTV_ILLEGAL;
        }
    }
    if (library.initializationResult == 0)
        return ZTV_NO_TABLE;

    // The library's probe record, the catalogue and the cache are shared,
    // so the whole probe runs under the lock.
    acquireLibraryLock();
    ProbeScratch &scratch = libraryScratch();
    scratch.unverifiedFlag = 0;
    const uint32_t visitsBefore = uint32_t(scratch.visitCounter);
    int32_t result = probePosition(scratch, board, cacheOnly, 0, 0, 0, 0);
    library.visitCounter =
        int32_t(uint32_t(library.visitCounter) + (uint32_t(scratch.visitCounter) - visitsBefore));
    const bool unverified = scratch.unverifiedFlag != 0;
    releaseLibraryLock();
    if (unverified && result >= ZTV_BLACK_WINS && result <= ZTV_DRAW)
        result += ZTV_BLACK_WINS_UNVERIFIED - ZTV_BLACK_WINS;
    return result;
}

const char *MORVEXIL_CALL makeProbeSummary(void) {
    startSummary();
    int32_t probes = 0, hits = 0, reads = 0, released = 0, failed = 0;
    for (uint32_t id = 0; id < catalogue.egIdTableLength; ++id) {
        EndgameSlot &slot = catalogue.egIdTable[id];
        if (!slot.record || (slot.probes == 0 && slot.failedReads == 0))
            continue;
        if (slot.failedReads != 0)
            appendSummary("FailRead:%d ", slot.failedReads);
        appendSummary("%s: %d(=%d+%d-%d)\n", fileNameOf(slot.path), slot.probes, slot.cacheHits,
                      slot.diskReads, slot.released);
        probes += slot.probes;
        hits += slot.cacheHits;
        reads += slot.diskReads;
        released += slot.released;
        failed += slot.failedReads;
        slot.probes = slot.cacheHits = slot.diskReads = slot.released = slot.failedReads = 0;
    }
    appendSummary("Total probes(=cache+reads-released): %d(=%d+%d-%d) [%d]", probes, hits, reads,
                  released, library.visitCounter);
    RunningTotals &totals = reports.totals;
    totals.probes += probes;
    totals.cacheHits += hits;
    totals.diskReads += reads;
    totals.released += released;
    totals.failedReads += failed;
    return reports.summaryBuffer;
}

const char *MORVEXIL_CALL makeZtvSummary(void) {
    startSummary();
    double allBlocks = 0, allLoaded = 0;
    for (uint32_t id = 0; id < catalogue.egIdTableLength; ++id) {
        const EndgameSlot &slot = catalogue.egIdTable[id];
        if (!slot.record)
            continue;
        const char *name = fileNameOf(slot.path);
        if (!hasExceptionBlocks(*slot.record)) {
            appendSummary(slot.record->blockShift == kCorrectModel ? "%s correct model\n"
                                                                   : "%s unverified model\n",
                          name);
            continue;
        }
        const uint64_t blocks = blockCount(*slot.record);
        uint64_t loaded = 0;
        if (slot.blocks)
            for (uint64_t b = 0; b < blocks; ++b)
                loaded += slot.blocks[b] != nullptr;
        if (slot.failedReads != 0)
            appendSummary("FailRead:%d ", slot.failedReads);
        appendSummary("%s blocks:%d loaded:%.2f%%\n", name, int32_t(blocks),
                      100.0 * double(loaded) / double(blocks));
        allBlocks += double(blocks);
        allLoaded += double(loaded);
    }
    // Files the catalogue left out: the engine logs these lines at start-up
    // (verbose mode is the only other place that says why).
    for (const DroppedTable &table : catalogue.dropped)
        appendSummary("%s" ZTV_DROPPED_TABLE_MARK "%s\n", fileNameOf(table.path.c_str()),
                      table.reason.c_str());
    for (const UncheckedTables &tables : catalogue.unchecked)
        appendSummary("%s" ZTV_UNCHECKED_TABLES_MARK "%s\n", tables.name.c_str(),
                      tables.reason.c_str());
    const RingFigures ring = ringFigures();
    appendSummary("blocks:%.0f load:%.1f%% cacheWritePoint:%.1f%%\n", allBlocks,
                  allBlocks > 0 ? 100.0 * allLoaded / allBlocks : 0.0,
                  100.0 * double(ring.units - ring.writePosition) / (double(ring.units) + 0.00001));
    const RunningTotals &totals = reports.totals;
    appendSummary("Probes %d(=%d+%d-%d) FailedReads %d", totals.probes, totals.cacheHits,
                  totals.diskReads, totals.released, totals.failedReads);
    logToFile("ztvFileSummary(%s)", reports.summaryBuffer);
    library.visitCounter = 0;
    return reports.summaryBuffer;
}

int32_t MORVEXIL_CALL sprintEPD(char *buf, const int32_t *pieces, const int32_t *squares,
                                int32_t epSquare, int32_t blackToMove) {
    if (!buf)
        return 0;
    buf[0] = '\0';
    if (!pieces || !squares)
        return 0;
    ProbeBoard board;
    std::memset(&board, 0, sizeof board);
    // Every man of the list is shown, up to what a board of this library holds.
    for (int32_t i = 0; i < kPieceCodes * kMaxMenPerCode && pieces[i] != kNoPiece; ++i) {
        const int32_t code = pieces[i], square = squares[i];
        if (code < 0 || code >= kPieceCodes || square < 0 || square > 63 ||
            board.counts[code] == kMaxMenPerCode)
            return 0;
        board.squares[code][board.counts[code]++] = square;
    }
    board.epSquare = epSquare >= 0 && epSquare < 64 ? epSquare : kNoSquare;
    board.blackToMove = blackToMove ? 1 : 0;
    canonicalize(board);

    char mailbox[64];
    std::fill(mailbox, mailbox + 64, '\0');
    for (int32_t code = 0; code < kPieceCodes; ++code)
        for (int32_t i = 0; i < board.counts[code]; ++i)
            mailbox[board.squares[code][i]] = kPieceLetters[code];
    int32_t n = 0;
    for (int32_t rank = 7; rank >= 0; --rank) {
        int32_t empty = 0;
        for (int32_t file = 0; file < 8; ++file) {
            const char man = mailbox[rank * 8 + file];
            if (!man) {
                ++empty;
                continue;
            }
            if (empty)
                buf[n++] = char('0' + empty);
            empty = 0;
            buf[n++] = man;
        }
        if (empty)
            buf[n++] = char('0' + empty);
        if (rank > 0)
            buf[n++] = '/';
    }
    buf[n++] = ' ';
    buf[n++] = board.blackToMove ? 'b' : 'w';
    std::memcpy(buf + n, " - ", 3);
    n += 3;
    if (board.epSquare == kNoSquare) {
        buf[n++] = '-';
    } else {
        buf[n++] = char('a' + fileOf(board.epSquare));
        buf[n++] = char('1' + rankOf(board.epSquare));
    }
    buf[n++] = ' ';
    buf[n] = '\0';
    return n;
}

}  // extern "C"
