// Position set-up and private caches shared by the evaluation tests.
#ifndef CORVINA_TESTS_EVALUATION_TEST_SUPPORT_H
#define CORVINA_TESTS_EVALUATION_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "board/fen.h"
#include "board/position.h"
#include "search/evaluation.h"
#include "tools/support/perft.h"

namespace evaluation_test {

inline Position fromFen(const char* fen)
{
    initializeProgramForTests();
    Position pos{};
    EXPECT_EQ(parseFen(fen, &pos), 0) << fen;
    recalculatePosition(&pos);
    return pos;
}

inline std::string fenOf(const Position& pos)
{
    char fen[FEN_BUFFER_SIZE];
    writeFen(&pos, fen);
    return fen;
}

// A private, cleared set of evaluation caches, used the way the search uses them.
struct Caches {
    std::unique_ptr<PawnHashTable> pawns = std::make_unique<PawnHashTable>();
    std::unique_ptr<KingShelterCache> shelter = std::make_unique<KingShelterCache>();
    std::unique_ptr<EvaluationCache> whole = std::make_unique<EvaluationCache>();
    Caches()
    {
        clearPawnHashTable(pawns.get());
        clearKingShelterCache(shelter.get());
        clearEvaluationCache(whole.get());
    }
    int evaluate(const Position& pos, EvalInfo* info)
    {
        return evaluateCached(&pos, info, pawns.get(), shelter.get(), whole.get());
    }
    int evaluate(const Position& pos)
    {
        EvalInfo info;
        return evaluate(pos, &info);
    }
    // What the evaluation of the position found, from these caches.
    EvalInfo infoOf(const Position& pos)
    {
        EvalInfo info;
        evaluate(pos, &info);
        return info;
    }
};

}  // namespace evaluation_test

#endif
