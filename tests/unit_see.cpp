// Static exchange values on small positions: x-rays, en passant, promotions,
// king participation; and the position is left exactly as it was.
#include <gtest/gtest.h>

#include "board/see.h"
#include "tools/support/perft.h"

namespace {

// One row serves both the value test and the sign test, which needs only whether expected is at
// least 0.
struct ExchangeCase {
    const char* name;
    const char* fen;
    // The text is parsed without the position, so it gives just the two squares and an optional
    // promotion letter; that a move is en passant has to follow from the position.
    const char* move;
    // Counted from the mover's side. For a1c1 with a pawn on b2, the rook is lost and the pawn
    // becomes a queen: -560 - (1120 - 112) = -1568. A knight on e2 then takes that queen: -1568 +
    // 1120 = -448.
    int expected;
};

// Values: pawn 112, knight and bishop 352, rook 560, queen 1120, king 30000.
const ExchangeCase exchangeCases[] = {
    {"quiet move to a safe square", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4", 0},
    {"quiet move to a square a pawn attacks", "4k3/8/8/3p4/8/2N5/8/4K3 w - - 0 1", "c3e4", -352},
    {"undefended pawn", "4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", 112},
    {"rook takes a pawn defended by a rook", "3rk3/8/8/3p4/8/8/3R4/4K3 w - - 0 1", "d2d5", -448},
    {"doubled rooks: the rear rook joins in", "3rk3/8/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 112},
    {"bishop alone against a pawn defence", "4k3/8/5p2/4p3/8/8/1B6/4K3 w - - 0 1", "b2e5", -240},
    {"queen behind the bishop recaptures", "4k3/8/5p2/4p3/8/8/1B6/Q3K3 w - - 0 1", "b2e5", -128},
    {"king takes a defended pawn", "4k3/8/8/8/8/3p4/4p3/4K3 w - - 0 1", "e1e2", 112 - 30000},
    {"king takes an undefended pawn", "4k3/8/8/8/8/8/4p3/4K3 w - - 0 1", "e1e2", 112},
    {"king steps onto an attacked square", "4k3/8/8/8/8/8/r7/4K3 w - - 0 1", "e1e2", -30000},
    {"en passant counts the pawn beside the target", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 112},
    {"en passant recaptured", "3rk3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 0},
    {"en passant opens the file behind the taken pawn", "3rk3/8/8/3pP3/8/8/8/3RK3 w - d6 0 1", "e5d6", 112},
    {"pawn recapture onto the last rank counts as a queen", "4k3/8/8/8/8/8/1p6/R3K3 w - - 0 1", "a1c1", -1568},
    {"the promoted queen is the next victim", "4k3/8/8/8/8/8/1p2N3/R3K3 w - - 0 1", "a1c1", -448},
    {"own promotion gains the queen", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", 1008},
    {"own promotion on a defended square", "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", -112},
    {"cheapest attacker recaptures first", "4k3/8/5n2/3p4/4P3/2N5/4Q3/4K3 b - - 0 1", "d5e4", 0},
};

class ExchangeTest : public ::testing::Test {
protected:
    // Googletest runs this once, before the first test of the fixture, so the board is initialized
    // before a FEN is set up.
    static void SetUpTestSuite() { initializeBoardForTests(); }
};

TEST_F(ExchangeTest, CasesGiveTheirValuesAndLeaveThePositionUnchanged)
{
    for (const ExchangeCase& c : exchangeCases) {
        perft::ThreadHolder holder;
        ASSERT_TRUE(perft::setup(holder, c.fen)) << c.name;
        Position& pos = holder->position;
        // A full copy, taken before the first exchange call, since pos is a reference to the
        // position that call works on.
        const Position before = pos;
        const Move move = perft::parseMoveText(c.move);
        EXPECT_EQ(evaluateExchange(&pos, move), c.expected) << c.name;
        EXPECT_EQ(firstPositionDifference(pos, before), nullptr) << c.name;
        // The mirrored position gives the same value for the mirrored move.
        Position mirrored = perft::mirrorPosition(before);
        // XOR with 56 flips the three rank bits and keeps the file, so e2e4 becomes e7e5. The
        // promotion piece is passed on unchanged.
        const Move mirroredMove = composeMove(getFrom(move) ^ 56, getTo(move) ^ 56, getPromotion(move));
        EXPECT_EQ(evaluateExchange(&mirrored, mirroredMove), c.expected) << c.name << " mirrored";
    }
}

TEST_F(ExchangeTest, CapturingAKingScoresAtOnce)
{
    perft::ThreadHolder holder;
    ASSERT_TRUE(perft::setup(holder, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    const Position before = holder->position;
    // The queen could not reach e8 from d1, and the black queen on d8 guards that square. The
    // result is still the king's full 30000, not 30000 - 1120 = 28880: no recapture is counted and
    // the move's legality plays no part.
    EXPECT_EQ(evaluateExchange(&holder->position, perft::parseMoveText("d1e8")), 30000);
    EXPECT_EQ(firstPositionDifference(holder->position, before), nullptr);
}

// Every capture and quiet move of the perft positions: the value is never
// below -30000, a quiet move never scores above 0, and the position stays.
TEST_F(ExchangeTest, AllMovesOfThePerftPositionsLeaveThePositionUnchanged)
{
    for (const perft::PerftCase& c : perft::perftCases) {
        perft::ThreadHolder holder;
        ASSERT_TRUE(perft::setup(holder, c.fen));
        Position& pos = holder->position;
        const Position before = pos;
        MovePicker picker;
        initSearchPicker(&picker, &pos, &holder->plyRecords[0], holder->historyTable, NO_MOVE, perft::inCheck(pos));
        Move move;
        while ((move = nextMove(&picker)) != NO_MOVE) {
            // An empty target square is not enough to make a move quiet: a promotion there can
            // gain 1120 - 112 = 1008, and a pawn reaching the en passant square wins 112. Another
            // piece moving to that square captures nothing and stays quiet.
            const bool quiet = pos.board[getTo(move)] == NO_PIECE && getPromotion(move) == 0 &&
                               !(getTo(move) == pos.enPassantSquare && pieceType(pos.board[getFrom(move)]) == PAWN);
            const int value = evaluateExchange(&pos, move);
            EXPECT_GE(value, -30000);
            if (quiet) {
                // A quiet move starts from 0 and the opponent may decline to capture, so the mover
                // cannot come out ahead.
                EXPECT_LE(value, 0) << perft::moveText(move);
            }
            // This stops the test at the first difference, because the picker goes on generating
            // from this same position.
            ASSERT_EQ(firstPositionDifference(pos, before), nullptr) << perft::moveText(move);
        }
    }
}

// The sign test with its shortcuts answers as the full exchange does: every
// generated move of the perft positions and of the positions one move on, and
// the table of cases (mirrored too).
void expectSignsAgree(Position& pos)
{
    MovePicker picker;
    // The history table is left null here and set below; that must happen before the first
    // nextMove call.
    initSearchPicker(&picker, &pos, nullptr, nullptr, NO_MOVE, perft::inCheck(pos));
    Move moves[MAX_PICKER_MOVES];
    int count = 0;
    HistoryTable history{};
    picker.historyTable = &history;
    for (Move move; (move = nextMove(&picker)) != NO_MOVE;) moves[count++] = move;
    // The moves are collected first, so no exchange runs while the picker is still working. A
    // value of 0 counts as not losing. A failed assertion leaves only this function, and the
    // caller carries on.
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(isExchangeNotLosing(&pos, moves[i]), evaluateExchange(&pos, moves[i]) >= 0)
            << perft::moveText(moves[i]);
}

TEST_F(ExchangeTest, SignTestAgreesWithTheFullExchange)
{
    for (const ExchangeCase& c : exchangeCases) {
        perft::ThreadHolder holder;
        ASSERT_TRUE(perft::setup(holder, c.fen)) << c.name;
        const Move move = perft::parseMoveText(c.move);
        EXPECT_EQ(isExchangeNotLosing(&holder->position, move), c.expected >= 0) << c.name;
        Position mirrored = perft::mirrorPosition(holder->position);
        const Move mirroredMove = composeMove(getFrom(move) ^ 56, getTo(move) ^ 56, getPromotion(move));
        EXPECT_EQ(isExchangeNotLosing(&mirrored, mirroredMove), c.expected >= 0) << c.name << " mirrored";
    }
    for (const perft::PerftCase& c : perft::perftCases) {
        perft::ThreadHolder holder;
        ASSERT_TRUE(perft::setup(holder, c.fen));
        SearchThread* t = holder.get();
        expectSignsAgree(t->position);
        // One save serves the whole loop: each unmakeMove returns to this state.
        saveUndo(t);
        MovePicker picker;
        initSearchPicker(&picker, &t->position, nullptr, holder->historyTable, NO_MOVE, perft::inCheck(t->position));
        for (Move move; (move = nextMove(&picker)) != NO_MOVE;) {
            // A move refused by makeLegal is skipped without unmakeMove, so only moves that were
            // made are taken back.
            if (!perft::makeLegal(t, move)) continue;
            expectSignsAgree(t->position);
            // The position must be restored before the next nextMove call, as the outer picker
            // still refers to it.
            unmakeMove(t);
        }
    }
}

}  // namespace
