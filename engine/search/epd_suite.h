#pragma once

// The test-suite mode: searches every EPD position of a file under the
// current limits, reports how soon its "bm"/"am" solution was found, prints
// the statistics by depth, time and nodes, and copies unsolved positions to
// VMZ_fail.epd. Returns the number of solved positions.
int run_epd_suite(const char *fileName);
