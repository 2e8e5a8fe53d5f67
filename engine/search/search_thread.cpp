#include "search/search_thread.h"

SearchThread searchThread = {};
