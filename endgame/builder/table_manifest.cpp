#include "builder/table_manifest.h"

#include <algorithm>
#include <filesystem>

#include "base/sha256.h"
#include "core/files.h"

namespace morvexil::builder {

namespace {

constexpr std::size_t kDigestDigits = 64;

std::string manifestPath(const std::string &folder) {
    return (std::filesystem::path(folder) / kManifestName).string();
}

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// A name that stays inside the folder: the manifest is read from files
// that may come from anywhere.
bool isPlainName(const std::string &name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

}  // namespace

bool readManifest(const std::string &folder, Manifest &manifest,
                  std::vector<std::string> &problems) {
    manifest.clear();
    const std::string path = manifestPath(folder);
    // A folder without a manifest is an ordinary case: the map stays empty and the result is still
    // true.
    if (!file_exists(path.c_str()))
        return true;
    std::vector<unsigned char> bytes;
    if (!read_whole_file(path.c_str(), bytes))
        return false;
    const std::string text(bytes.begin(), bytes.end());
    std::size_t lineNumber = 0;
    // When the last line has no newline, end becomes the text size and at goes one past it, which
    // ends the loop.
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        // Digests are folded to lower case because checkTable compares them as plain strings. A
        // short line gives a short digest here, which the size test below rejects.
        std::string digest = line.substr(0, kDigestDigits);
        std::transform(digest.begin(), digest.end(), digest.begin(),
                       [](char c) { return c >= 'A' && c <= 'F' ? char(c - 'A' + 'a') : c; });
        // The size test comes first because it guards the two index accesses. It asks for at least
        // 67 characters: 64 digits, two separators and one character of name.
        const bool wellFormed = line.size() > kDigestDigits + 2 &&
                                std::all_of(digest.begin(), digest.end(), isLowerHex) &&
                                line[kDigestDigits] == ' ' &&
                                (line[kDigestDigits + 1] == ' ' || line[kDigestDigits + 1] == '*');
        const std::string name = wellFormed ? line.substr(kDigestDigits + 2) : std::string();
        if (!wellFormed || !isPlainName(name)) {
            problems.push_back(std::string(kManifestName) + " line " + std::to_string(lineNumber) +
                               " is not \"<64 hex digits>  <file name>\"; ignored");
            continue;
        }
        // When a name is listed twice, the later line wins.
        manifest[name] = digest;
    }
    return true;
}

bool writeManifest(const std::string &folder, const Manifest &manifest, std::string *error) {
    std::string text;
    // The map iterates in name order, which is what sorts the lines.
    for (const auto &[name, digest] : manifest)
        text += digest + "  " + name + "\n";
    std::string why;
    const std::string path = manifestPath(folder);
    if (!write_whole_file(path.c_str(),
                          {reinterpret_cast<const unsigned char *>(text.data()), text.size()},
                          why)) {
        if (error)
            *error = why;
        return false;
    }
    return true;
}

TableState checkTable(const std::string &folder, const std::string &name,
                      const Manifest &manifest) {
    const std::string path = (std::filesystem::path(folder) / name).string();
    std::string digest;
    // The file is hashed before the lookup, so one that cannot be read is missing whether or not
    // the manifest lists it.
    if (!sha256_of_file(path.c_str(), digest))
        return TableState::missing;
    const auto listed = manifest.find(name);
    if (listed == manifest.end())
        return TableState::unlisted;
    return listed->second == digest ? TableState::intact : TableState::altered;
}

const char *tableStateText(TableState state) {
    switch (state) {
    case TableState::intact: return "intact";
    case TableState::missing: return "missing";
    case TableState::altered: return "altered (its checksum differs from MANIFEST.sha256)";
    case TableState::unlisted: return "not listed in MANIFEST.sha256";
    }
    return "?";
}

std::vector<std::string> tableFilesOf(const std::string &folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(ec) && name.size() > 4 &&
            name.compare(name.size() - 4, 4, ".ztv") == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace morvexil::builder
