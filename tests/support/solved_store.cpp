#include "solved_store.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "builder/table_build.h"

namespace {

using namespace morvexil::builder;

constexpr int kWhiteKing = 0, kWhitePawn = 1, kWhiteKnight = 2, kWhiteQueen = 5, kBlackKing = 6;
constexpr int kBlack = 6;  // a black man's code is the white one's plus this
constexpr int kFewestStoredMen = 3;

// A store file: this tag, then the values at two bits each, four to a byte
// (the solver's codes kDraw..kIllegal all fit in two bits).
constexpr char kTag[8] = {'V', 'M', 'Z', 's', 'o', 'l', 'v', '1'};
constexpr int kValuesPerByte = 4, kValueBits = 2, kValueMask = 3;

std::string storeFolder() {
    const char *folder = std::getenv("VMZ_SOLVED_STORE");
    return folder && *folder ? folder : "";
}

std::string storePath(const std::string &folder, const Material &m) {
    return folder + "/" + m.name() + ".solved";
}

Material canonical(Material m) {
    std::sort(m.codes.begin(), m.codes.end());
    return m.isCanonical() ? m : m.flipped();
}

bool writeSolved(const std::string &folder, const SolvedMaterial &solved, std::string *error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::vector<uint8_t> bytes(std::begin(kTag), std::end(kTag));
    bytes.resize(sizeof kTag + solved.stateCount() / kValuesPerByte, 0);
    for (uint64_t i = 0; i < solved.stateCount(); ++i)
        bytes[sizeof kTag + i / kValuesPerByte] |=
            uint8_t(solved.values[i] << (kValueBits * (i % kValuesPerByte)));
    return writeFileAtomically(storePath(folder, solved.material), bytes, error);
}

// The stored values of a material; null when the store has none, and
// null with a message when its file is damaged.
std::unique_ptr<SolvedMaterial> readSolved(const std::string &folder, const Material &m,
                                           std::string *error) {
    const std::string path = storePath(folder, m);
    if (!std::filesystem::exists(path))
        return nullptr;
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes, error))
        return nullptr;
    const uint64_t states = uint64_t(2) << (6 * m.men());
    if (bytes.size() != sizeof kTag + states / kValuesPerByte ||
        std::memcmp(bytes.data(), kTag, sizeof kTag) != 0) {
        if (error)
            *error = path + ": not a store file of " + m.name();
        return nullptr;
    }
    auto solved = std::make_unique<SolvedMaterial>();
    solved->material = m;
    solved->values.resize(states);
    for (uint64_t i = 0; i < states; ++i) {
        const uint8_t v =
            (bytes[sizeof kTag + i / kValuesPerByte] >> (kValueBits * (i % kValuesPerByte))) &
            kValueMask;
        solved->values[i] = v;
        const int side = int(i & 1);  // the state's side to move
        switch (v) {
        case kWin: ++solved->wins[side]; break;
        case kDraw: ++solved->draws[side]; break;
        case kLoss: ++solved->losses[side]; break;
        default: break;
        }
    }
    return solved;
}

void addReached(const Material &m, std::vector<Material> &order) {
    std::vector<Material> next;
    for (size_t i = 0; i < m.codes.size(); ++i) {
        const int code = m.codes[i];
        if (code == kWhiteKing || code == kBlackKing)
            continue;
        Material taken = m;
        taken.codes.erase(taken.codes.begin() + long(i));
        next.push_back(taken);
        if (code % kBlack != kWhitePawn)
            continue;
        for (int piece = kWhiteKnight; piece <= kWhiteQueen; ++piece) {
            Material promoted = m;
            promoted.codes[i] = piece + (code >= kBlack ? kBlack : 0);
            next.push_back(promoted);
        }
    }
    for (Material &reached : next) {
        reached = canonical(reached);
        if (reached.men() < kFewestStoredMen ||
            std::find(order.begin(), order.end(), reached) != order.end())
            continue;
        addReached(reached, order);
        order.push_back(reached);
    }
}

}  // namespace

std::string solveLayer(const Material &m) {
    const auto pawns = std::count_if(m.codes.begin(), m.codes.end(),
                                     [](int code) { return code % kBlack == kWhitePawn; });
    return "Men" + std::to_string(m.men()) + "Pawns" + std::to_string(pawns);
}

std::string layeredName(const Material &m) { return solveLayer(m) + "_" + m.name(); }

std::vector<Material> shippedMaterials() {
    std::vector<Material> all = materialsWithMen(3);
    for (const Material &m : materialsWithMen(4))
        all.push_back(m);
    return all;
}

std::vector<Material> shippedFiveManMaterials() {
    // KRPKR's promotions are searched into KQRKR.
    std::vector<Material> five;
    for (const char *name : {"KQRKR", "KRPKR"})
        five.push_back(Material::parse(name));
    return five;
}

std::vector<Material> materialsReachedFrom(const Material &m) {
    std::vector<Material> order;
    addReached(canonical(m), order);
    return order;
}

const SolvedMaterial *solveShared(Solver &solver, const Material &m, std::string *error) {
    const std::string folder = storeFolder();
    std::vector<Material> needed = materialsReachedFrom(m);
    needed.push_back(m);
    if (!folder.empty())
        for (const Material &each : needed) {
            std::string why;
            std::unique_ptr<SolvedMaterial> stored = readSolved(folder, each, &why);
            if (!stored && !why.empty()) {
                if (error)
                    *error = why;
                return nullptr;
            }
            if (stored)
                solver.adopt(std::move(stored));  // null when this solver has it already
        }
    const SolvedMaterial *solved = solver.solve(m, error);
    if (!solved || folder.empty())
        return solved;
    // Whatever had to be solved here is kept for the tests that follow.
    for (const Material &each : needed)
        if (solver.seconds.count(each.name()) && !std::filesystem::exists(storePath(folder, each)))
            if (!writeSolved(folder, *solver.solve(each), error))
                return nullptr;
    return solved;
}

std::vector<std::string> solvedAgain(const Solver &solver, const std::string &own) {
    std::vector<std::string> again;
    if (storeFolder().empty())
        return again;
    for (const auto &[name, seconds] : solver.seconds)
        if (name != own && name.size() >= size_t(kFewestStoredMen))
            again.push_back(name);
    return again;
}
