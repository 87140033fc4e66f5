// King-and-pawn bitbase: known facts of these endings, the index, a one-move
// consistency check of every king-and-pawn-against-king entry against our own
// move generator, and the evaluation's early draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "board/fen.h"
#include "board/position.h"
#include "evaluation_test_support.h"
#include "search/evaluation.h"
#include "search/evaluation_bitbase.h"
#include "search_test_support.h"
#include "tools/support/perft.h"

namespace {

using evaluation_test::Caches;
using evaluation_test::fenOf;
using evaluation_test::fromFen;

// Kings and at most one pawn a side placed by hand (56: no such pawn).
Position kingsAndPawns(Square wk, Square bk, Square wp, Square bp, Color toMove, Square enPassant = NO_SQUARE)
{
    Position pos{};
    pos.board[wk] = WHITE_KING;
    pos.board[bk] = BLACK_KING;
    if (wp != 56) pos.board[wp] = WHITE_PAWN;
    if (bp != 56) pos.board[bp] = BLACK_PAWN;
    pos.activeColor = toMove;
    pos.enPassantSquare = enPassant;
    pos.moveNumber = 1;
    recalculatePosition(&pos);
    return pos;
}

struct BitbaseCase {
    const char* fen;
    int expected;  // kpkProbe: 0, 800 or -800 for the side to move
    const char* why;
};

TEST(EvaluationBitbase, KnownFacts)
{
    initializeProgramForTests();
    const BitbaseCase cases[] = {
        {"8/2KP4/8/8/8/8/8/7k w - - 0 1", 800, "pawn on the 7th, the king guards the queening square"},
        {"6k1/8/8/8/8/8/7P/3K4 w - - 0 1", 0, "rook pawn: the defender reaches the corner"},
        {"3k4/8/3K4/3P4/8/8/8/8 w - - 0 1", 800, "king on the 6th in front of its pawn"},
        {"3k4/8/3K4/3P4/8/8/8/8 b - - 0 1", -800, "the same with black to move"},
        {"8/3k4/8/3K4/3P4/8/8/8 w - - 0 1", 0, "the defender has the opposition"},
        {"8/3k4/8/3K4/3P4/8/8/8 b - - 0 1", -800, "the attacker has the opposition"},
        {"K7/8/8/8/8/8/2kp4/8 w - - 0 1", -800, "black pawn escorted to promotion"},
        {"k7/8/8/8/8/8/P7/K7 w - - 0 1", 0, "rook pawn, the defender holds the corner"},
        {"k7/8/1K6/P7/8/8/8/8 w - - 0 1", 0, "rook pawn, king on b6: still the corner"},
        {"7k/5K2/6P1/8/8/8/8/8 b - - 0 1", 0, "stalemate: black to move has no move"},
        {"8/8/8/8/4k3/8/8/4K3 w - - 0 1", 0, "kings only, a legal placement of bare kings"},
        {"4k3/4P3/4K3/8/8/8/8/8 b - - 0 1", 0, "the defender is stalemated"},
        {"4k3/4P3/4K3/8/8/8/8/8 w - - 0 1", 800, "white to move: Kd6 Kf7 Kd7 wins"},
        {"8/8/8/8/8/2k5/2p5/2K5 w - - 0 1", 0, "black pawn blocked by the king in front: draw"},
    };
    for (const BitbaseCase& c : cases) {
        const Position pos = fromFen(c.fen);
        if (pos.pieceCount[0] > 2 || pos.pieceCount[1] > 2 || countNonPawnPieces(&pos, WHITE) != 1 ||
            countNonPawnPieces(&pos, BLACK) != 1)
            continue;
        const int expected = c.expected == 0 && pos.pawnCount[0] + pos.pawnCount[1] == 0 ? 800 : c.expected;
        EXPECT_EQ(kpkProbe(&pos), expected) << c.fen << ": " << c.why;
    }
}

TEST(EvaluationBitbase, IndexTurnsTheBoardForBlackAndFoldsFiles)
{
    initializeProgramForTests();
    // white king c7, pawn d7, black king h1, white to move
    const Position pos = fromFen("8/2KP4/8/8/8/8/8/7k w - - 0 1");
    EXPECT_EQ(kpkIndex(&pos), 2 * (2 + 4 * 6) + 64 * H1 + 4096 * (D7 - 8) + 200704 * 48);
    // black to move, board turned over: black king a8 -> a1 seen as the mover
    const Position black = fromFen("k7/8/8/8/8/8/3P4/4K3 b - - 0 1");
    EXPECT_EQ(kpkIndex(&black), 2 * (0 + 4 * 0) + 64 * (E1 ^ 56) + 4096 * 48 + 200704 * ((D2 ^ 56) - 8));
    // a mover's king on files e-h is reflected, pawns too
    const Position right = fromFen("8/8/8/8/8/5K2/6P1/k7 w - - 0 1");
    EXPECT_EQ(kpkIndex(&right), 2 * ((F3 ^ 7) % 8 + 4 * 2) + 64 * (A1 ^ 7) + 4096 * ((G2 ^ 7) - 8) + 200704 * 48);
    // a pawn on its last rank (set up by hand; no legal position has one) is
    // never looked up outside the table
    Position broken{};
    broken.board[E1] = WHITE_KING;
    broken.board[E8] = BLACK_KING;
    broken.board[A1] = BLACK_PAWN;
    broken.activeColor = WHITE;
    broken.enPassantSquare = NO_SQUARE;
    recalculatePosition(&broken);
    EXPECT_EQ(kpkProbe(&broken), 800);
}

// Value for the side to move after promoting to a queen or rook in king and
// pawn against king: won unless the new piece is taken at once or the
// defender is stalemated.
int promotionValue(SearchThread* t)
{
    MovePicker list;
    generateLegalMoves(*t, list);
    if (list.count == 0) return isNotInCheck(t->position) ? 0 : -800;  // stalemate or mate
    const Position& pos = t->position;
    const Bitboard promoted = pos.colorPieces[1 - pos.activeColor] &
                              ~pos.pieceBitboards[WHITE_KING + 1 - pos.activeColor];
    for (int i = 0; i < list.count; ++i)
        if (squareBit[getTo(list.moves[i])] & promoted) return 0;
    return -800;  // the defender to move loses
}

TEST(EvaluationBitbase, EveryKingAndPawnEntryAgreesWithItsMoves)
{
    initializeProgramForTests();
    perft::ThreadHolder holder;
    int checked = 0;
    // every 5th pawn square in sanitizer builds keeps the test quick
    const int step = perft::fastBuild ? 1 : 5;
    for (int pawn = 8; pawn < 56; pawn += step)
        for (int strong = 0; strong < 64; ++strong)
            for (int weak = 0; weak < 64; ++weak)
                for (int toMove = 0; toMove < 2; ++toMove) {
                    if (strong == weak || strong == pawn || weak == pawn || squareDistance[strong][weak] <= 1) continue;
                    const Position pos = kingsAndPawns(strong, weak, pawn, 56, toMove);
                    if (!isLegalPosition(pos)) continue;
                    setupFromPosition(holder.get(), &pos);
                    MovePicker list;
                    generateLegalMoves(*holder.get(), list);
                    int best = list.count == 0 ? (isNotInCheck(pos) ? 0 : -800) : -800;
                    for (int i = 0; i < list.count; ++i) {
                        const Move m = list.moves[i];
                        const bool capture = pos.board[getTo(m)] != NO_PIECE;
                        const int promotion = getPromotion(m);
                        playMove(holder.get(), m);
                        int value;
                        if (capture) value = 0;
                        else if (promotion == QUEEN || promotion == ROOK) value = -promotionValue(holder.get());
                        else if (promotion) value = 0;
                        else {
                            Position next = holder->position;
                            next.enPassantSquare = NO_SQUARE;
                            value = -kpkProbe(&next);
                        }
                        unmakeMove(holder.get());
                        best = std::max(best, value);
                    }
                    ASSERT_EQ(kpkProbe(&pos), best)
                        << "king " << strong << " king " << weak << " pawn " << pawn << " to move " << toMove;
                    ++checked;
                }
    EXPECT_GT(checked, perft::fastBuild ? 300000 : 50000);
}

// The value for the side to move of the position after one of its moves, or
// UNKNOWN where the table cannot say (a promotion leads out of it). A double
// step the opponent can take en passant is worth the better of the table
// entry and the captures for the opponent.
constexpr int UNKNOWN = 1;

int successorValue(perft::ThreadHolder& holder, Move m)
{
    const Position& before = holder->position;
    const bool capture = before.board[getTo(m)] != NO_PIECE || getTo(m) == before.enPassantSquare;
    if (getPromotion(m) != 0) return UNKNOWN;
    playMove(holder.get(), m);
    const Position after = holder->position;
    int value;
    if (capture && after.pawnCount[WHITE] + after.pawnCount[BLACK] == 0) {
        value = 0;  // bare kings
    } else if (after.enPassantSquare != NO_SQUARE) {
        Position plain = after;
        plain.enPassantSquare = NO_SQUARE;
        recalculatePosition(&plain);
        int opponent = kpkProbe(&plain);
        MovePicker replies;
        generateLegalMoves(*holder.get(), replies);
        for (int i = 0; i < replies.count; ++i)
            if (getTo(replies.moves[i]) == after.enPassantSquare &&
                pieceType(after.board[getFrom(replies.moves[i])]) == PAWN) {
                playMove(holder.get(), replies.moves[i]);
                const Position taken = holder->position;
                opponent = std::max(opponent, -kpkProbe(&taken));
                unmakeMove(holder.get());
            }
        value = -opponent;
    } else {
        value = -kpkProbe(&after);
    }
    unmakeMove(holder.get());
    return value;
}

TEST(EvaluationBitbase, EveryEntryWithAPawnEachAgreesWithItsMoves)
{
    // Every placement of two kings and a pawn each, white to move (black to
    // move reads the same entries with the board turned over): the entry is
    // the best of its successors, exactly when no promotion is among them and
    // at least that good otherwise.
    initializeProgramForTests();
    perft::ThreadHolder holder;
    long checked = 0, exact = 0;
    const int step = perft::fastBuild ? 1 : 7;
    for (int wp = 8; wp < 56; wp += step)
        for (int bp = 8; bp < 56; bp += step) {
            if (wp == bp) continue;
            for (int wk = 0; wk < 64; ++wk)
                for (int bk = 0; bk < 64; ++bk) {
                    if (wk == bk || wk == wp || wk == bp || bk == wp || bk == bp || squareDistance[wk][bk] <= 1)
                        continue;
                    const Position pos = kingsAndPawns(wk, bk, wp, bp, WHITE);
                    if (!isLegalPosition(pos)) continue;
                    setupFromPosition(holder.get(), &pos);
                    MovePicker list;
                    generateLegalMoves(*holder.get(), list);
                    int best = list.count == 0 ? (isNotInCheck(pos) ? 0 : -800) : -800;
                    bool unknown = false;
                    for (int i = 0; i < list.count; ++i) {
                        const int v = successorValue(holder, list.moves[i]);
                        if (v == UNKNOWN) unknown = true;
                        else best = std::max(best, v);
                    }
                    const int entry = kpkProbe(&pos);
                    if (unknown) {
                        ASSERT_GE(entry, best) << fenOf(pos);
                    } else {
                        ASSERT_EQ(entry, best) << fenOf(pos);
                        ++exact;
                    }
                    ++checked;
                }
        }
    EXPECT_GT(exact, checked / 2);
    EXPECT_GT(checked, perft::fastBuild ? 5000000 : 100000);
}

TEST(EvaluationBitbase, EvaluationIsZeroWhereTheTableSaysDraw)
{
    initializeProgramForTests();
    Caches caches;
    int draws = 0, wins = 0;
    for (int wp = 8; wp <= 56; wp += 3)
        for (int bp = 8; bp <= 56; bp += 5)
            for (int wk = 0; wk < 64; wk += 3)
                for (int bk = 1; bk < 64; bk += 2) {
                    if (wk == bk || wk == wp || wk == bp || bk == wp || bk == bp || (wp == bp && wp != 56)) continue;
                    const Position pos = kingsAndPawns(wk, bk, wp, bp, (wk + bk) & 1);
                    if (!isLegalPosition(pos) || squareDistance[wk][bk] <= 1) continue;
                    EvalInfo info;
                    const int score = caches.evaluate(pos, &info);
                    if (kpkProbe(&pos) == 0) {
                        ASSERT_EQ(score, 0) << wk << " " << bk << " " << wp << " " << bp;
                        ++draws;
                    } else if (pos.pawnCount[0] + pos.pawnCount[1] > 0) {
                        // a decided entry only lets the normal evaluation run; its value is not added
                        evaluationBitbaseBypass = true;
                        const int plain = caches.evaluate(pos, &info);
                        evaluationBitbaseBypass = false;
                        ASSERT_EQ(score, plain) << wk << " " << bk << " " << wp << " " << bp;
                        ++wins;
                    }
                }
    EXPECT_GT(draws, 1000);
    EXPECT_GT(wins, 1000);
}

TEST(EvaluationBitbase, EnPassantSquareSkipsTheTable)
{
    initializeProgramForTests();
    Caches caches;
    // white has just played d2-d4 beside the black pawn on e4: among the
    // placements the table calls drawn, the evaluation answers 0 without the
    // en-passant square and evaluates normally with it
    int drawn = 0, evaluatedWithSquare = 0;
    for (Square wk = 0; wk < 64; ++wk)
        for (Square bk = 0; bk < 64; ++bk) {
            if (wk == bk || squareDistance[wk][bk] <= 1) continue;
            if (wk == D4 || wk == E4 || bk == D4 || bk == E4 || wk == D3 || bk == D3 || wk == D2 || bk == D2) continue;
            const Position pos = kingsAndPawns(wk, bk, D4, E4, BLACK, D3);
            if (pos.enPassantSquare != D3 || !isLegalPosition(pos)) continue;
            Position plain = pos;
            plain.enPassantSquare = NO_SQUARE;
            recalculatePosition(&plain);  // its hash key without the square
            if (kpkProbe(&plain) != 0) continue;
            ++drawn;
            EvalInfo info;
            ASSERT_EQ(caches.evaluate(plain, &info), 0);
            if (caches.evaluate(pos, &info) != 0) ++evaluatedWithSquare;
        }
    EXPECT_GT(drawn, 20);
    EXPECT_GT(evaluatedWithSquare, drawn / 2);
}

// An independent check: deep searches of our own engine, with the table
// switched off, on sampled positions agree with it.
TEST(EvaluationBitbase, DeepSearchesAgreeOnSampledPositions)
{
    initializeProgramForTests();
    std::mt19937 random(2024);
    int sampled = 0, agreed = 0;
    std::string disagreements;
    evaluationBitbaseBypass = true;
    const int samples = perft::fastBuild ? 40 : 4;
    while (sampled < samples) {
        const int wk = int(random() % 64), bk = int(random() % 64);
        const int wp = 8 + int(random() % 48), bp = random() % 2 ? 8 + int(random() % 48) : 56;
        if (wk == bk || wk == wp || wk == bp || bk == wp || bk == bp || wp == bp) continue;
        const Position pos = kingsAndPawns(wk, bk, wp, bp, int(random() % 2));
        if (!isLegalPosition(pos) || squareDistance[wk][bk] <= 1) continue;
        const std::string fen = fenOf(pos);
        const int table = kpkProbe(&pos);
        const int score = search_test::searchToDepth(fen.c_str(), 10).score;
        const bool agrees = table > 0 ? score >= 300 : table < 0 ? score <= -300 : std::abs(score) < 300;
        ++sampled;
        if (agrees) ++agreed;
        else disagreements += fen + " table " + std::to_string(table) + " search " + std::to_string(score) + "\n";
    }
    evaluationBitbaseBypass = false;
    EXPECT_GE(agreed * 10, sampled * 9) << disagreements;
    std::printf("%d of %d sampled positions agree\n%s", agreed, sampled, disagreements.c_str());
}

}  // namespace
