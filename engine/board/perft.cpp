#include "board/perft.h"

#include "board/make_move.h"
#include "board/movegen.h"
#include "board/position.h"

uint64_t perft(Position &p, int depth) {
    generate_all_moves(p);
    const int begin = current_record(p).moveListStart, end = next_record(p).moveListStart;
    uint64_t nodes = 0;
    for (int n = begin; n < end; ++n) {
        make_move(p, p.moveBuffer[n]);
        if (!own_king_attacked(p))
            nodes += depth > 1 ? perft(p, depth - 1) : 1;
        unmake_move(p);
    }
    return nodes;
}

int perft_divide(Position &p, int depth, PerftDivisions &out) {
    generate_all_moves(p);
    const int begin = current_record(p).moveListStart, end = next_record(p).moveListStart;
    int count = 0;
    for (int n = begin; n < end && count < int(out.size()); ++n) {
        const Move m = p.moveBuffer[n];
        make_move(p, m);
        if (!own_king_attacked(p))
            out[std::size_t(count++)] = PerftDivision{m, depth > 1 ? perft(p, depth - 1) : 1};
        unmake_move(p);
    }
    return count;
}
