// The checksum manifest of a table folder: "MANIFEST.sha256" beside the
// tables, one line per table in sha256sum's format ("<64 hex>  <name>"),
// so `sha256sum -c MANIFEST.sha256` checks the folder as well. The table
// builder writes it; the catalogue holds every table against it, because
// flipped bits in a table's exception data still read as a table and give
// wrong answers that no header check can see.
#ifndef MORVEXIL_STORE_TABLE_MANIFEST_H
#define MORVEXIL_STORE_TABLE_MANIFEST_H

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace morvexil {

inline constexpr const char *kManifestName = "MANIFEST.sha256";

// File name -> SHA-256 digest in lower-case hexadecimal.
using Manifest = std::map<std::string, std::string>;

// Reads manifest text. Lines that are not "<64 hex>  <name>" (sha256sum's
// " *<name>" of binary mode is taken too), or that name a file outside the
// folder, are skipped, each described in `problems`.
void parseManifest(std::string_view text, Manifest &manifest, std::vector<std::string> &problems);

enum class ManifestStatus { absent, read, unreadable };

// Reads the folder's manifest into `manifest` (left empty unless read).
ManifestStatus loadManifest(const std::string &folder, Manifest &manifest,
                            std::vector<std::string> &problems);

// The folder's path joined with a file name inside it.
std::string pathInFolder(const std::string &folder, const std::string &name);

}  // namespace morvexil

#endif  // MORVEXIL_STORE_TABLE_MANIFEST_H
