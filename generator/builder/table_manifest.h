// Writing and checking the checksum manifest of a table folder
// (store/table_manifest.h reads it; the library's catalogue holds every
// table against it). The table builder records every table it writes,
// sorted by name; a table whose file is missing, shorter or altered no
// longer matches its line.
#ifndef MORVEXIL_BUILDER_TABLE_MANIFEST_H
#define MORVEXIL_BUILDER_TABLE_MANIFEST_H

#include <string>
#include <vector>

#include "store/table_manifest.h"

namespace morvexil::builder {

using morvexil::kManifestName;
using morvexil::Manifest;

// Reads the folder's manifest into `manifest` (empty when the folder has
// none). Lines that are not "<64 hex>  <name>" (sha256sum's " *<name>" of
// binary mode is taken too) are skipped, each described in `problems`.
// False only when the manifest exists but cannot be read.
bool readManifest(const std::string &folder, Manifest &manifest,
                  std::vector<std::string> &problems);

// Replaces the folder's manifest (through a temporary file).
bool writeManifest(const std::string &folder, const Manifest &manifest, std::string *error);

enum class TableState { intact, missing, altered, unlisted };

// How the folder's file `name` stands against the manifest: missing (no
// readable file), unlisted (a file the manifest does not name), altered
// (its digest differs: truncated, damaged or replaced) or intact.
TableState checkTable(const std::string &folder, const std::string &name, const Manifest &manifest);

// "missing", "altered (its checksum differs from MANIFEST.sha256)", ...
const char *tableStateText(TableState state);

// The *.ztv file names of a folder, sorted.
std::vector<std::string> tableFilesOf(const std::string &folder);

}  // namespace morvexil::builder

#endif  // MORVEXIL_BUILDER_TABLE_MANIFEST_H
