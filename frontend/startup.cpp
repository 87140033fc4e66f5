#include "frontend/startup.h"

#include "board/bitboard.h"
#include "board/move_generation.h"
#include "board/position.h"
#include "frontend/io.h"
#include "frontend/pgn.h"
#include "frontend/uci.h"
#include "search/coordination.h"
#include "search/evaluation.h"
#include "search/hash.h"
#include "search/search.h"
#include "tablebase/registry.h"

int historyPieceBase[16];

namespace {

// Blocks of 4096 counters ordered king, queen, rook, bishop, knight, pawn, the
// white pieces first, each black piece 24576 above its white twin.
void initializeHistoryPieceBase()
{
    // Indexed by code / 2: king 2, rook 3, knight 4, bishop 5, pawn 6, queen 7.
    constexpr int blockOfKind[8] = {0, 0, 0, 2, 4, 3, 5, 1};
    for (int code = 0; code < 16; ++code) {
        historyPieceBase[code] = code < 4 ? 0 : blockOfKind[code / 2] * 4096 + (code & 1) * 24576;
    }
}

} // namespace

void initializeProgram()
{
    // The distance tables and colorCastlingRights are board tables; the Bitboard
    // initialiser reads them.
    initializeDistanceTables();
    initializeHistoryPieceBase();

    // Each initialiser may rely on the tables of those before it.
    (void)initializeIo();
    (void)initializeCoordination();
    (void)initializeBitboard();
    (void)initializePosition();
    (void)initializeMovegeneration();
    (void)initializeSearch();
    (void)initializeHash();
    (void)initializePgn();
    (void)initializeTablebase();
    (void)initializeEvaluation();
    (void)initializeUci();
}
