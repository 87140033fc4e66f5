#ifndef CORVINA_BOARD_FEN_H
#define CORVINA_BOARD_FEN_H

// FEN text to Position and back; setting up a search thread.
#include "corvina.h"

constexpr int FEN_BUFFER_SIZE = 106;  // longest text 105 characters + NUL
constexpr int FEN_MAX_HALF_MOVE_CLOCK = 1000000;
constexpr int FEN_MAX_MOVE_NUMBER = 1000000;

void initializeFen();

// 0 when the text was read and describes a position the engine can hold,
// -1 otherwise. Writes board, activeColor, castlingRights, enPassantSquare,
// halfMoveClock and moveNumber only; the caller runs recalculatePosition.
// The four-field form without the two counters reads them as 0 and 1.
int parseFen(const char* text, Position* pos);

// out must hold FEN_BUFFER_SIZE bytes.
void writeFen(const Position* pos, char* out);

// Resets the thread to the position of the text. Returns 0, or -1 when the
// text is refused; the thread is then left as it was.
int setupFromFen(SearchThread* thread, const char* text);

// ply = 0; position and rootPosition = *pos; nothing else changes.
void setupFromPosition(SearchThread* thread, const Position* pos);

#endif
