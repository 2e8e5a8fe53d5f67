#include "search/search_limits.h"

SearchLimits searchLimits = {0, 0.0, 0.0, 0};
