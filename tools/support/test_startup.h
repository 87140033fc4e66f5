// The one start-up of the tests (and of the perft bench): the board tables
// (what the board, move and tablebase-index tests need) or the whole program,
// or a list of steps of one's own. Each list runs once per process.
#ifndef CORVINA_TOOLS_SUPPORT_TEST_STARTUP_H
#define CORVINA_TOOLS_SUPPORT_TEST_STARTUP_H

#include <mutex>

#include "board/bitboard.h"
#include "board/move_generation.h"
#include "board/position.h"
#include "frontend/startup.h"
#include "search/evaluation_tables.h"

// Start-up steps run in the order given, once per process for each list of
// steps, whichever test asks first.
template <auto... Steps> inline void initializeOnceForTests()
{
    static std::once_flag once;
    std::call_once(once, [] { (void(Steps()), ...); });
}

// The board tables in the order the program fills them, and the piece-square
// tables that making a move reads.
inline void initializeBoardForTests()
{
    initializeOnceForTests<initializeDistanceTables, initializeBitboard, initializePosition, initializeMovegeneration,
                           initPieceSquareTables>();
}

// Everything, as the program starts.
inline void initializeProgramForTests() { initializeOnceForTests<initializeProgram>(); }

#endif
