#pragma once
// The scores an exact endgame-table result allows, shared by the
// evaluation (which keeps its scores inside them) and the search (which
// narrows its window to them): a won position scores kTableWinBound or
// more, a drawn one lies within -kTableDrawBand .. kTableDrawBand.
inline constexpr int kTableWinBound = 200;
inline constexpr int kTableDrawBand = 35;
