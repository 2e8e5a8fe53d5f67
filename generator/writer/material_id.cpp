// Endgame ids from material text and back.
#include "writer/ztv_writer.h"

#include "store/canonical.h"

#include <algorithm>
#include <cctype>

namespace morvexil::writer {

namespace {

constexpr char kLetters[] = "PNBRQ";  // digit = position in this string

int digitOf(char c) {
    c = char(std::toupper(static_cast<unsigned char>(c)));
    for (int d = 0; d < 5; ++d)
        if (kLetters[d] == c)
            return d;
    return -1;
}

// Black against White, kings not counted: > 0 when Black is stronger. More
// men decide first, then queens, rooks, bishops, knights, pawns.
int compareSides(const std::vector<int> &white, const std::vector<int> &black) {
    if (black.size() != white.size())
        return black.size() > white.size() ? 1 : -1;
    for (int d = 4; d >= 0; --d) {
        auto w = std::count(white.begin(), white.end(), d);
        auto b = std::count(black.begin(), black.end(), d);
        if (w != b)
            return b > w ? 1 : -1;
    }
    return 0;
}

}  // namespace

int64_t endgameIdForMaterial(std::string_view text) {
    std::vector<int> sides[2];
    int kings = 0;
    for (char c : text) {
        if (c == 'v' || c == 'V' || c == ' ')
            continue;
        if (c == 'K' || c == 'k') {
            if (++kings > 2)
                return -1;
            continue;
        }
        int d = digitOf(c);
        if (d < 0 || kings == 0)
            return -1;
        sides[kings - 1].push_back(d);
    }
    if (kings != 2)
        return -1;
    std::vector<int> &white = sides[0], &black = sides[1];
    if (compareSides(white, black) > 0)
        std::swap(white, black);
    size_t men = white.size() + black.size();
    if (men < 1 || men > 4)
        return -1;
    std::sort(white.begin(), white.end());
    std::sort(black.begin(), black.end());
    int64_t id = int64_t(black.size()) + 1;
    for (int d : white)
        id = id * 5 + d;
    for (int d : black)
        id = id * 5 + d;
    return id;
}

std::string materialForEndgameId(uint32_t id) {
    std::vector<int> digits;
    for (uint32_t v = id; v > 0; v /= 5)
        digits.insert(digits.begin(), int(v % 5));
    if (digits.size() < 2 || digits.size() > 5)
        return {};
    size_t blackMen = size_t(digits[0]) - 1;
    size_t men = digits.size() - 1;
    if (digits[0] == 0 || blackMen > men)
        return {};
    std::vector<int> white(digits.begin() + 1, digits.end() - long(blackMen));
    std::vector<int> black(digits.end() - long(blackMen), digits.end());
    if (white.empty() || !std::is_sorted(white.begin(), white.end()) ||
        !std::is_sorted(black.begin(), black.end()) || compareSides(white, black) > 0)
        return {};
    std::string text = "K";
    for (int d : white)
        text += kLetters[d];
    text += 'K';
    for (int d : black)
        text += kLetters[d];
    return text;
}

uint64_t indexCountForEndgameId(uint32_t id) {
    std::string material = materialForEndgameId(id);
    if (material.empty())
        return 0;
    ProbeBoard board{};
    int side = -1;
    for (char c : material) {
        if (c == 'K') {
            ++side;
            board.counts[side == 0 ? kWhiteKing : kBlackKing] = 1;
            continue;
        }
        board.counts[(side == 0 ? kWhitePawn : kBlackPawn) + digitOf(c)] += 1;
    }
    return tableSize(board);
}

int exceptionClass(uint16_t map, int modelValue, int trueValue) {
    if (modelValue == trueValue || modelValue < 0 || modelValue > 2)
        return -1;
    for (int cls = 0; cls < 2; ++cls)
        if (mapException(map, modelValue, cls) == trueValue)
            return cls;
    return -1;
}

}  // namespace morvexil::writer
