#include "frontend/startup.h"

#include "board/bitboard.h"
#include "board/move_generation.h"
#include "board/output.h"
#include "board/position.h"
#include "frontend/pgn.h"
#include "frontend/uci.h"
#include "search/coordination.h"
#include "search/evaluation.h"
#include "search/hash.h"
#include "search/search.h"
#include "tablebase/tablebase.h"

void initializeProgram()
{
    // The distance tables and colorCastlingRights are board tables; the Bitboard
    // initialiser reads them.
    initializeDistanceTables();

    // Each initialiser may rely on the tables of those before it.
    (void)initializeOutput();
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
