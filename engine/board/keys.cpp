/*
 * Holds the hash keys and the additive generator that fills them. Every draw advances one shared
 * state, so generate_keys yields its fixed keys only from the untouched seed state or straight
 * after reset_random32.
 */
#include "board/keys.h"

std::array<std::array<HashKey, 64>, 16> pieceKeys;
HashKey baseKey;
std::array<uint32_t, 8> epKeys;
std::array<uint32_t, 16> castleKeys;

namespace {

constexpr std::array<uint32_t, 55> SEED = {
    1410651636u, 3012776752u, 3497475623u, 2892145026u, 1571949714u, 3253082284u, 3489895018u,
    387949491u,  2597396737u, 1981903553u, 3160251843u, 129444464u,  1851443344u, 4156445905u,
    224604922u,  1455067070u, 3953493484u, 1460937157u, 2528362617u, 317430674u,  3229354360u,
    117491133u,  832845075u,  1961600170u, 1321557429u, 747750121u,  545747446u,  810476036u,
    503334515u,  4088144633u, 2824216555u, 3738252341u, 3493754131u, 3672533954u, 29494241u,
    1180928407u, 4213624418u, 33062851u,   3221315737u, 1145213552u, 2957984897u, 4078668503u,
    2262661702u, 65478801u,   2527208841u, 1960622036u, 315685891u,  1196037864u, 804614524u,
    1421733266u, 2017105031u, 3882325900u, 810735053u,  384606609u,  2393861397u};

struct LaggedFibonacci {
    std::array<uint32_t, 55> x = SEED;
    int j = 23;
    int k = 54;
};

LaggedFibonacci generator;

HashKey draw_key() {
    // Separate statements fix the draw order, low half first; inside one expression the two calls
    // could run in either order.
    HashKey low = Random32();
    HashKey high = Random32();
    return low | (high << 32);
}

}  // namespace

uint32_t Random32() {
    LaggedFibonacci &g = generator;
    // Sums wrap modulo 2^32: the first call adds x[23] = 1961600170 to x[54] = 2393861397 and
    // returns 60494271. The sum replaces the old entry and so feeds later draws.
    g.x[g.k] += g.x[g.j];
    uint32_t result = g.x[g.k];
    g.j = g.j == 0 ? 54 : g.j - 1;
    g.k = g.k == 0 ? 54 : g.k - 1;
    return result;
}

void reset_random32() { generator = LaggedFibonacci{}; }

void generate_keys() {
    for (auto &perKey : pieceKeys)
        for (HashKey &key : perKey)
            key = draw_key();
    baseKey = draw_key();
    for (uint32_t &key : epKeys)
        key = Random32();
    for (uint32_t &key : castleKeys)
        key = Random32();
}
