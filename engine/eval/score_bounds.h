#pragma once
// Scores, from the side to move's view in the search: the mate scores and
// the absence of a score, and the scores an exact endgame-table result
// allows.
inline constexpr int MATE_SCORE = 32767;      // mated at ply p scores p - 32767
inline constexpr int MATE_THRESHOLD = 32000;  // beyond +-32000 a score is a mate score
inline constexpr int NO_SCORE = -32768;

// The scores an exact endgame-table result allows, shared by the
// evaluation (which keeps its scores inside them) and the search (which
// narrows its window to them): a won position scores kTableWinBound or
// more, a drawn one lies within -kTableDrawBand .. kTableDrawBand.
inline constexpr int kTableWinBound = 200;
inline constexpr int kTableDrawBand = 35;
