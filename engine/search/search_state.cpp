#include "search/search_state.h"

#include "board/setup.h"
#include "search/search_thread.h"

SearchState searchState = {};
SearchControl searchControl;
SearchHooks searchHooks;

void reset_search_counters() {
    searchState.abortSearch = false;
    searchState.pollCounter = 0;
    searchThread.nodeCount = 0;
    searchThread.nextCheckNodes = 0;
    searchThread.falseFailHighs = 0;
}
