#pragma once
// The 3-man tables (KQK, KRK, KPK, KBK, KNK) as ztv-build writes them, in
// a folder of their own for the process, for the tests that probe real
// tables through the library.
#include <string>

// Writes the tables once per process and returns their folder, which is
// removed when the process ends. Test failures are reported through
// GoogleTest.
const std::string &three_man_table_folder();
