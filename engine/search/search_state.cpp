#include "search/search_state.h"

#include "board/setup.h"
#include "search/search_thread.h"

SearchState searchState = {};
SearchControl searchControl;
SearchHooks searchHooks;

void reset_search_counters() {
    searchState.abortSearch = false;
    searchState.nextCheckNodes = 0;
    searchState.pollCounter = 0;
    searchThread.nodeCount = 0;
    searchThread.falseFailHighs = 0;
}

namespace {

int row_index() {
    int p = position.searchPly;
    return p < 0 ? 0 : p >= kPvSize ? kPvSize - 1 : p;
}

}  // namespace

void pv_clear_row() {
    int p = row_index();
    searchThread.pv[p][p] = 0;
}

void pv_set_row(Move first, Move second) {
    int p = row_index();
    auto &row = searchThread.pv[p];
    row[p] = first;
    if (first == 0 || p + 1 >= kPvSize)
        return;
    row[p + 1] = second;
    if (second != 0 && p + 2 < kPvSize)
        row[p + 2] = 0;
}

void pv_take_child(Move move) {
    int p = row_index();
    auto &row = searchThread.pv[p];
    row[p] = move;
    if (p + 1 >= kPvSize)
        return;
    const auto &child = searchThread.pv[p + 1];
    for (int c = p + 1; c < kPvSize; ++c) {
        row[c] = child[c];
        if (child[c] == 0)
            return;
    }
    row[kPvSize - 1] = 0;
}
