// Start-up and position set-up shared by the evaluation tests.
#ifndef CORVINA_TESTS_EVALUATION_TEST_SUPPORT_H
#define CORVINA_TESTS_EVALUATION_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include "board/fen.h"
#include "board/position.h"
#include "perft.h"
#include "search/evaluation.h"

namespace evaluation_test {

inline void initializeForEvaluationTests()
{
    static bool done = false;
    if (done) return;
    done = true;
    perft::initializeBoardForTests();
    initializeFen();
    initializeEvaluation();
}

inline Position fromFen(const char* fen)
{
    initializeForEvaluationTests();
    Position pos{};
    EXPECT_EQ(parseFen(fen, &pos), 0) << fen;
    recalculatePosition(&pos);
    return pos;
}

}  // namespace evaluation_test

#endif
