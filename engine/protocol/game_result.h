#pragma once
// Whether the game in the current position is over or may be claimed drawn.

// The result text to send ("1-0 {White mates}", "1/2-1/2 {Draw by
// repetition}", ...), or nullptr while the game goes on. Mates and
// stalemates are always reported; draws by rule and by the endgame
// databases only at the CLAIM_DRAWS level that allows them, the latter
// only while the engine would accept a draw (gameFlow.drawAcceptable). A draw is
// claimed only when it holds by the rules an arbiter applies: repetitions
// compare castling rights and the en-passant square too.
const char *gameResult();
