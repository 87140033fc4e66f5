#ifndef CORVINA_FRONTEND_PGN_H
#define CORVINA_FRONTEND_PGN_H

// The PGN layer: files and their game index (pgn_file.h), movetext to game
// trees (pgn_reader.h), SAN in both directions (san.h) and games back to PGN
// text (pgn_writer.h).
#include "frontend/pgn_file.h"
#include "frontend/pgn_reader.h"
#include "frontend/pgn_writer.h"
#include "frontend/san.h"

// Module start-up; called once by initializeProgram. Fills sanPieceLetters.
int initializePgn();

#endif
