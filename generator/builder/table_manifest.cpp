#include "builder/table_manifest.h"

#include <algorithm>
#include <filesystem>

#include "base/files.h"
#include "base/sha256.h"

namespace morvexil::builder {

namespace {

std::string manifestPath(const std::string &folder) {
    return (std::filesystem::path(folder) / kManifestName).string();
}

}  // namespace

bool readManifest(const std::string &folder, Manifest &manifest,
                  std::vector<std::string> &problems) {
    return loadManifest(folder, manifest, problems) != ManifestStatus::unreadable;
}

bool writeManifest(const std::string &folder, const Manifest &manifest, std::string *error) {
    std::string text;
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
