#include "store/table_manifest.h"

#include <algorithm>
#include <cstdio>

namespace morvexil {

namespace {

constexpr std::size_t kDigestDigits = 64;
// Far more than a manifest of every table of up to six men takes.
constexpr long kLongestManifest = 1L << 20;

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// A name that stays inside the folder: the manifest is read from files
// that may come from anywhere.
bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string_view::npos;
}

}  // namespace

void parseManifest(std::string_view text, Manifest &manifest, std::vector<std::string> &problems) {
    std::size_t lineNumber = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        std::string digest(line.substr(0, kDigestDigits));
        std::transform(digest.begin(), digest.end(), digest.begin(),
                       [](char c) { return c >= 'A' && c <= 'F' ? char(c - 'A' + 'a') : c; });
        const bool wellFormed = line.size() > kDigestDigits + 2 &&
                                std::all_of(digest.begin(), digest.end(), isLowerHex) &&
                                line[kDigestDigits] == ' ' &&
                                (line[kDigestDigits + 1] == ' ' || line[kDigestDigits + 1] == '*');
        const std::string_view name =
            wellFormed ? line.substr(kDigestDigits + 2) : std::string_view();
        if (!wellFormed || !isPlainName(name)) {
            problems.push_back(std::string(kManifestName) + " line " + std::to_string(lineNumber) +
                               " is not \"<64 hex digits>  <file name>\"; ignored");
            continue;
        }
        manifest[std::string(name)] = digest;
    }
}

ManifestStatus loadManifest(const std::string &folder, Manifest &manifest,
                            std::vector<std::string> &problems) {
    manifest.clear();
    std::FILE *file = std::fopen(pathInFolder(folder, kManifestName).c_str(), "rb");
    if (!file)
        return ManifestStatus::absent;
    std::string text;
    char buffer[4096];
    std::size_t n = 0;
    bool tooLong = false;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
        if (long(text.size()) > kLongestManifest) {
            tooLong = true;
            break;
        }
    }
    const bool failed = std::ferror(file) != 0 || tooLong;
    std::fclose(file);
    if (failed)
        return ManifestStatus::unreadable;
    parseManifest(text, manifest, problems);
    return ManifestStatus::read;
}

std::string pathInFolder(const std::string &folder, const std::string &name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    return path + name;
}

}  // namespace morvexil
