#pragma once

// After a move has been made (or a null move played in place): whether the
// current record's position repeats one on the ply stack since the last
// capture or promotion, or one of the game history since its last
// irreversible move. A single match in the game history counts only at even
// search plies, two matches always.
bool is_repetition();
