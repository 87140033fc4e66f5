/*
 * Maps piece codes 4 to 15 to SAN letters in pairs.
 */
#include "frontend/pgn.h"

int initializePgn()
{
    sanPieceLetters.fill('\0');
    constexpr const char* letters = "KKRRNNBBPPQQ";
    for (int code = 4; code < 16; ++code) {
        sanPieceLetters[code] = letters[code - 4];
    }
    return 0;
}
