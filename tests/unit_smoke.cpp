// The build: made for the target it was configured for, and the program's
// whole start-up runs and gives a searchable engine.
#include <gtest/gtest.h>

#include "board/legality.h"
#include "tests/search_test_support.h"

TEST(Build, Runs)
{
    EXPECT_EQ(sizeof(void*), CORVINA_I386 ? 4u : 8u);
    EXPECT_EQ(sizeof(UINT64), 8u);
    initializeProgramForTests();
    const char* const start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const search_test::SearchResult result = search_test::searchToDepth(start, 2);
    static SearchThread position;
    setupFromFen(&position, start);
    EXPECT_TRUE(isLegalMove(position.position, result.bestMove));
    EXPECT_GT(result.nodes, 20u);
}
