// Debian's Gaviota tablebases as an oracle for the 3-man endings: the
// win/draw/loss result of a position, in the library's result codes.
#pragma once

#include <cstdint>
#include <string>

#include "builder/solver.h"

class GaviotaOracle {
public:
    // Opens the compressed 3-man tables; false, with the reason, when the
    // tablebases are not installed (the tests that need them then skip).
    bool open(std::string &why);
    ~GaviotaOracle();

    // ZTV_WHITE_WINS, ZTV_BLACK_WINS or ZTV_DRAW for a legal position
    // without en passant; -1 when Gaviota gives no answer.
    int32_t result(const morvexil::builder::Material &material,
                   const morvexil::builder::State &state) const;

private:
    const char **paths_ = nullptr;
};
