#include "board/endgame_probe.h"

#include <atomic>
#include <cstddef>

#include "base/bits.h"
#include "board/position.h"

namespace {

// Engine piece key (code & 15) to the library's piece code; -1 for keys that
// name no piece.
constexpr std::array<int32_t, 16> kLibraryCode = {
    -1, ZTV_WHITE_PAWN, ZTV_WHITE_KNIGHT, ZTV_WHITE_KING,
    -1, ZTV_WHITE_ROOK, ZTV_WHITE_BISHOP, ZTV_WHITE_QUEEN,
    -1, ZTV_BLACK_PAWN, ZTV_BLACK_KNIGHT, ZTV_BLACK_KING,
    -1, ZTV_BLACK_ROOK, ZTV_BLACK_BISHOP, ZTV_BLACK_QUEEN};

constexpr std::array<PieceKey, 10> kNonKingKeys = {W_PAWN, W_KNIGHT, W_ROOK, W_BISHOP, W_QUEEN,
                                                   B_PAWN, B_KNIGHT, B_ROOK, B_BISHOP, B_QUEEN};

// With this few pieces besides the kings the tables are small enough to be
// held in memory whole, so even the search's cheap probes may load them.
constexpr int kCacheOnlyMinPieces = 3;

// The position key with the en-passant square the library is given.
uint64_t probe_key(HashKey positionKey, int32_t epSquare) {
    constexpr uint64_t kSpread = 0x9E3779B97F4A7C15ull;
    return positionKey ^ (uint64_t(epSquare + 1) * kSpread);
}

// A remembered answer: the key without its two low bits, which carry the
// result.
constexpr uint64_t kRememberedResultBits = 3;

std::atomic_ref<uint64_t> remembered_slot(uint64_t key) {
    return std::atomic_ref<uint64_t>(rememberedProbes.words[(key | 1) & (kRememberedProbes - 1)]);
}

void append_men(const Position &p, uint32_t first, ProbeLists &out) {
    for (uint32_t i = first; i < first + 16; ++i) {
        const uint32_t sq = p.pieceSquare[i];
        if (sq >= NO_SQUARE)
            continue;
        const int32_t code = kLibraryCode[p.board[sq] & SQ_KEY];
        if (code < 0 || out.men >= 32)
            continue;
        out.pieces[out.men] = code;
        out.squares[out.men] = int32_t(sq);
        out.men += 1;
    }
}

}  // namespace

int ztvMaxPieces = 0;
RememberedProbes rememberedProbes;
EndgameProbeMemory endgameProbeMemory;

int count_non_king_pieces(const Position &p) {
    uint32_t all = 0;
    for (PieceKey k : kNonKingKeys)
        all |= p.pieceSet[k];
    return bit_count(all);
}

void build_probe_lists(const Position &p, ProbeLists &out) {
    const PlyRecord &rec = current_record(p);
    out.men = 0;
    append_men(p, 0, out);
    append_men(p, 16, out);
    out.pieces[out.men] = ZTV_END_OF_LIST;
    out.squares[out.men] = 0;
    out.blackToMove = rec.sideToMove == BLACK ? 1 : 0;

    // A target square no pawn can reach is no en-passant position: the
    // library would look in the wrong part of the table.
    out.epSquare = NO_SQUARE;
    if (rec.epSquare != 0 && rec.epSquare < 64) {
        const uint32_t ownPawns = p.pieceSet[rec.sideToMove == BLACK ? B_PAWN : W_PAWN];
        if (rec.attacks[rec.epSquare] & ownPawns)
            out.epSquare = int32_t(rec.epSquare);
    }
}

int probeEndgame(Position &p, EndgameProbeMemory &memory, int cacheOnly) {
    PlyRecord &rec = current_record(p);
    if (is_exact_result(rec.probeResult))
        return rec.probeResult;
    const int pieces = count_non_king_pieces(p);
    if (pieces > ztvMaxPieces - 2)
        return rec.probeResult;

    ProbeLists lists;
    build_probe_lists(p, lists);
    const uint64_t key = probe_key(rec.hashKey, lists.epSquare);
    const uint64_t remembered = remembered_slot(key).load(std::memory_order_relaxed);
    const uint64_t tag = key & ~kRememberedResultBits;
    if (remembered != 0 && (remembered & ~kRememberedResultBits) == tag) {
        rec.probeResult = int32_t(remembered & kRememberedResultBits) - 1;
    } else {
        const int32_t libraryCacheOnly = cacheOnly != 0 && pieces >= kCacheOnlyMinPieces ? 1 : 0;
        rec.probeResult = probeZTV(lists.pieces.data(), lists.squares.data(), lists.epSquare,
                                   lists.blackToMove, libraryCacheOnly);
        if (is_exact_result(rec.probeResult))
            remembered_slot(key).store(tag | uint64_t(rec.probeResult + 1),
                                       std::memory_order_relaxed);
    }
    if (is_exact_result(rec.probeResult))
        ++memory.exactResults;
    return rec.probeResult;
}
