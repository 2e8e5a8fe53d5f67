#include "search/search_thread.h"

#include "board/endgame_probe.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "search/root_search.h"

SearchThread searchThread = {position, evalMemory, endgameProbeMemory, rootMoves, true, 0};

namespace {

int row_index(const SearchThread &t) {
    int p = t.position.searchPly;
    return p < 0 ? 0 : p >= kPvSize ? kPvSize - 1 : p;
}

}  // namespace

void pv_clear_row(SearchThread &t) {
    int p = row_index(t);
    t.pv[p][p] = 0;
}

void pv_set_row(SearchThread &t, Move first, Move second) {
    int p = row_index(t);
    auto &row = t.pv[p];
    row[p] = first;
    if (first == 0 || p + 1 >= kPvSize)
        return;
    row[p + 1] = second;
    if (second != 0 && p + 2 < kPvSize)
        row[p + 2] = 0;
}

void pv_take_child(SearchThread &t, Move move) {
    int p = row_index(t);
    auto &row = t.pv[p];
    row[p] = move;
    if (p + 1 >= kPvSize)
        return;
    const auto &child = t.pv[p + 1];
    for (int c = p + 1; c < kPvSize; ++c) {
        row[c] = child[c];
        if (child[c] == 0)
            return;
    }
    row[kPvSize - 1] = 0;
}
