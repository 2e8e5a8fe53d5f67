#include "board/perft.h"

#include "board/make_move.h"
#include "board/movegen.h"
#include "board/position.h"

uint64_t perft(int depth) {
    generate_all_moves();
    const int begin = current_record().moveListStart, end = next_record().moveListStart;
    uint64_t nodes = 0;
    for (int n = begin; n < end; ++n) {
        make_move(position.moveBuffer[n]);
        if (!own_king_attacked())
            nodes += depth > 1 ? perft(depth - 1) : 1;
        unmake_move();
    }
    return nodes;
}

int perft_divide(int depth, PerftDivisions &out) {
    generate_all_moves();
    const int begin = current_record().moveListStart, end = next_record().moveListStart;
    int count = 0;
    for (int n = begin; n < end && count < int(out.size()); ++n) {
        const Move m = position.moveBuffer[n];
        make_move(m);
        if (!own_king_attacked())
            out[std::size_t(count++)] = PerftDivision{m, depth > 1 ? perft(depth - 1) : 1};
        unmake_move();
    }
    return count;
}
