// Evaluation terms in isolation: the piece terms of one man (the score with
// it minus the score without it), passed-pawn values and king safety worked
// by hand from the rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "board/bitboard.h"
#include "board/fen.h"
#include "evaluation_test_support.h"
#include "search/evaluation.h"
#include "search/evaluation_king.h"
#include "search/evaluation_pawns.h"
#include "search/evaluation_pieces.h"
#include "search/evaluation_tables.h"
#include "tools/support/perft.h"

namespace {

using evaluation_test::fromFen;

// The evaluation up to the passed pawns: pawn fields, set-up, pieces and the
// attack maps as the driver completes them (queens included).
EvalInfo prepareThroughPieces(const Position& pos)
{
    EvalInfo info{};
    analysePawns(&pos, &info);
    prepareEvalInfo(&pos, &info);
    info.score = 0;
    evaluatePieces(&pos, &info);
    info.attackMaps[0] |= info.attackMaps[4] | info.attackMaps[6] | info.attackMaps[8];
    info.attackMaps[1] |= info.attackMaps[5] | info.attackMaps[7] | info.attackMaps[9];
    return info;
}

PackedScore pieceTerms(const char* fen) { return prepareThroughPieces(fromFen(fen)).score; }

struct PieceCase {
    const char* with;
    const char* without;  // the same position without the man under test
    int mg;
    int eg;
    const char* why;
};

TEST(EvaluationPieceTerms, ContributionOfOneMan)
{
    const PieceCase cases[] = {
        // rook e4: mobility 11 (10, 44), open file (20, 20), two undefended knights counted once (5, 6)
        {"7k/8/4n3/8/1n2R3/8/8/K7 w - - 0 1", "7k/8/4n3/8/1n6/8/8/K7 w - - 0 1", 35, 70,
         "a kind of target counts once per piece"},
        // knight d5 on an outpost defended by e4, reaching the king zone of g8:
        // mobility 8 (14, 10) + (11, 13) + (3, 3) on the d-file
        {"6k1/8/8/3N4/4P3/8/8/K7 w - - 0 1", "6k1/8/8/8/4P3/8/8/K7 w - - 0 1", 28, 26, "outpost on the 5th"},
        // the same on d4 defended by e3, reaching the zone of e7: (14, 10) + (9, 11) + (3, 3)
        {"8/4k3/8/8/3N4/4P3/8/K7 w - - 0 1", "8/4k3/8/8/8/4P3/8/K7 w - - 0 1", 26, 24, "outpost on the 4th"},
        // rook h1 shut in by its king on g1: mobility 0 (-7, -14) and -(48, 48)
        {"k7/8/8/8/8/8/5PPP/6KR w - - 0 1", "k7/8/8/8/8/8/5PPP/6K1 w - - 0 1", -55, -62, "trapped by the king"},
        // rook h1 shut in by a knight on g1, king on e1: (-7, -14) and -(12, 12)
        {"k7/8/8/8/8/8/6PP/4K1NR w - - 0 1", "k7/8/8/8/8/8/6PP/4K1N1 w - - 0 1", -19, -26, "trapped by a knight"},
        // bishop b3: mobility 7 (25, 23), attacks the rook (10, 12), pins it to g8 (15, 25)
        {"6k1/8/4r3/8/8/1B6/8/K7 w - - 0 1", "6k1/8/4r3/8/8/8/8/K7 w - - 0 1", 50, 60, "bishop pin of a rook"},
    };
    for (const PieceCase& c : cases) {
        const PackedScore difference = pieceTerms(c.with) - pieceTerms(c.without);
        EXPECT_EQ(openingValue(difference), c.mg) << c.with << ": " << c.why;
        EXPECT_EQ(endgameValue(difference), c.eg) << c.with << ": " << c.why;
    }
}

TEST(EvaluationPieceTerms, QueenBishopLineCountsOnlyKingsAndRooks)
{
    // queen e4 aims at h7 through a white knight on g6: only its mobility counts
    const Position pos = fromFen("8/7k/6N1/8/4Q3/8/8/K7 w - - 0 1");
    const EvalInfo info = prepareThroughPieces(pos);
    const int mobility = countSquares(getQueenAttacks(E4, pos.allPieces) & info.mobilityArea[0]);
    EXPECT_EQ(pieceTerms("8/7k/6N1/8/4Q3/8/8/K7 w - - 0 1") - pieceTerms("8/7k/6N1/8/8/8/8/K7 w - - 0 1"),
              queenMobility[mobility]);
    EXPECT_EQ(info.attackMaps[2], 0u);  // no discovered-attack square either
}

TEST(EvaluationPieceTerms, RookKingAttackThroughItsOwnQueen)
{
    // rook e1 behind the queen e2; both reach the zone of the king on e8
    const Position pos = fromFen("4k3/R3p3/8/8/8/8/4Q3/4R1K1 w - - 0 1");
    const EvalInfo info = prepareThroughPieces(pos);
    ASSERT_TRUE(info.kingAttackEnabled[1]);
    // the a7 rook (weight 3) attacks d7 and e7 next to the king: three attackers
    EXPECT_EQ(info.kingAttackUnits[0], 3 * 65536 + 5 + 3 + 3);
    // e7 for the queen and for the e1 rook through it, d7 and e7 for the a7 rook
    EXPECT_EQ(info.kingRingAttacks[0], 4);
}

// A white rook's terms on s: its mobility (counted here from the rule) plus
// the file and seventh-rank terms given.
TEST(EvaluationPieceTerms, RookFileAndSeventhRank)
{
    const struct {
        const char* with;
        const char* without;
        Square rook;
        int mg, eg;  // file and seventh-rank terms
        const char* why;
    } cases[] = {
        {"k7/8/8/8/8/8/8/3R2K1 w - - 0 1", "k7/8/8/8/8/8/8/6K1 w - - 0 1", D1, 20, 20, "open file"},
        {"k7/3p4/8/8/3N4/8/8/3R2K1 w - - 0 1", "k7/3p4/8/8/3N4/8/8/6K1 w - - 0 1", D1, 10, 10,
         "a black pawn ahead, not guarded by pawns"},
        {"k7/4p3/3p4/8/8/8/8/3R2K1 w - - 0 1", "k7/4p3/3p4/8/8/8/8/6K1 w - - 0 1", D1, 8, 0,
         "a black pawn ahead guarded by a pawn"},
        {"k7/4p3/3n4/8/8/8/8/3R2K1 w - - 0 1", "k7/4p3/3n4/8/8/8/8/6K1 w - - 0 1", D1, 10, 0,
         "a guarded knight no white pawn can ever attack"},
        {"k7/4p3/3n4/8/2P5/8/8/3R2K1 w - - 0 1", "k7/4p3/3n4/8/2P5/8/8/6K1 w - - 0 1", D1, 15, 5,
         "a guarded knight a white pawn can attack after one step"},
        {"k7/4p3/3n4/8/8/8/2P5/3R2K1 w - - 0 1", "k7/4p3/3n4/8/8/8/2P5/6K1 w - - 0 1", D1, 10, 0,
         "a guarded knight three steps from a white pawn's reach"},
        {"k7/8/8/8/8/3P4/8/3R2K1 w - - 0 1", "k7/8/8/8/8/3P4/8/6K1 w - - 0 1", D1, 0, 0, "own pawn on the file"},
        {"7k/3R4/8/8/8/8/8/6K1 w - - 0 1", "7k/8/8/8/8/8/8/6K1 w - - 0 1", D7, 20 + 10, 20 + 30,
         "seventh rank, black king on the eighth"},
        {"8/3R4/8/7k/8/8/8/6K1 w - - 0 1", "8/8/8/7k/8/8/8/6K1 w - - 0 1", D7, 20, 20,
         "seventh rank, no black king or pawn there"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const Position pos = fromFen(c.with);
        const EvalInfo info = prepareThroughPieces(pos);
        const Bitboard occupancy = pos.allPieces & ~pos.pieceBitboards[WHITE_ROOK] & ~pos.pieceBitboards[WHITE_QUEEN];
        const int mobility = countSquares(getRookAttacks(c.rook, occupancy) & info.mobilityArea[0]);
        EXPECT_EQ(pieceTerms(c.with) - pieceTerms(c.without), rookMobility[mobility] + packScore(c.mg, c.eg));
    }
}

TEST(EvaluationPieceTerms, TrappedBishopGroupsScoreOnce)
{
    // Two bishops trapped by patterns of one group cost the group's value
    // once: the pair's terms exceed the sum of the single bishops' by it.
    const struct {
        const char* both;
        const char* first;
        const char* second;
        const char* none;
        int value;
    } cases[] = {
        {"4k3/B6B/1p4p1/8/8/8/8/4K3 w - - 0 1", "4k3/B7/1p4p1/8/8/8/8/4K3 w - - 0 1",
         "4k3/7B/1p4p1/8/8/8/8/4K3 w - - 0 1", "4k3/8/1p4p1/8/8/8/8/4K3 w - - 0 1", 125},
        {"4k3/8/B6B/1p4p1/8/8/8/4K3 w - - 0 1", "4k3/8/B7/1p4p1/8/8/8/4K3 w - - 0 1",
         "4k3/8/7B/1p4p1/8/8/8/4K3 w - - 0 1", "4k3/8/8/1p4p1/8/8/8/4K3 w - - 0 1", 62},
        {"4k3/8/8/8/8/3NN3/3PP3/2B1KB2 w - - 0 1", "4k3/8/8/8/8/3NN3/3PP3/2B1K3 w - - 0 1",
         "4k3/8/8/8/8/3NN3/3PP3/4KB2 w - - 0 1", "4k3/8/8/8/8/3NN3/3PP3/4K3 w - - 0 1", 50},
        // The same for black, mirrored.
        {"4k3/8/8/8/8/1P4P1/b6b/4K3 b - - 0 1", "4k3/8/8/8/8/1P4P1/b7/4K3 b - - 0 1",
         "4k3/8/8/8/8/1P4P1/7b/4K3 b - - 0 1", "4k3/8/8/8/8/1P4P1/8/4K3 b - - 0 1", -125},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.both);
        const PackedScore both = pieceTerms(c.both), none = pieceTerms(c.none);
        const PackedScore singles = (pieceTerms(c.first) - none) + (pieceTerms(c.second) - none);
        EXPECT_EQ(both - none - singles, packScore(c.value, c.value));
    }
}

// The passed-pawn term alone (white pawn on s).
PackedScore passedPawnValue(const char* fen, Square s, int* danger = nullptr)
{
    const Position pos = fromFen(fen);
    EvalInfo info = prepareThroughPieces(pos);
    info.attackMaps[0] |= info.attackMaps[10];
    info.attackMaps[1] |= info.attackMaps[11];
    info.score = 0;
    info.kingDangerPenalty[0] = info.kingDangerPenalty[1] = 0;
    EXPECT_TRUE(info.passedPawns[0] >> s & 1) << fen;
    evaluatePassedPawnWhite(&pos, &info, s);
    if (danger) *danger = info.kingDangerPenalty[1];
    return info.score;
}

TEST(EvaluationPassedPawns, WorkedValues)
{
    // a5 pawn, d = 4, g = 6: v = 100 + 36 * 7 - 24 * 5 + 14 * 6 + 6 = 322
    int danger = 0;
    EXPECT_EQ(passedPawnValue("7k/8/8/P7/8/8/7b/4K3 w - - 0 1", A5, &danger), packScore(53, 115 * 322 / 256));
    EXPECT_EQ(danger, 115 * 322 / 256);
    // against a lone knight the rook pawn is worth a quarter more: v = 402
    EXPECT_EQ(passedPawnValue("7k/8/8/P7/8/8/7n/4K3 w - - 0 1", A5), packScore(53, 115 * 402 / 256));
    // against a rook a quarter less: v = 242, c = 112
    EXPECT_EQ(passedPawnValue("7k/8/8/P7/8/8/7r/4K3 w - - 0 1", A5), packScore(52, 112 * 242 / 256));
    // d5 with a black rook behind it on the file: the whole path counts as
    // attacked, v = 100 + 144 - 96 + 36 + 6 = 190
    EXPECT_EQ(passedPawnValue("7k/8/8/3P4/8/7K/8/3r4 w - - 0 1", D5), packScore(52, 112 * 190 / 256));
    // the rook elsewhere: path free and unattacked, 14g: v = 238
    EXPECT_EQ(passedPawnValue("7k/8/8/3P4/8/7K/r7/8 w - - 0 1", D5), packScore(52, 112 * 238 / 256));
    // pawn on the 7th against a bare king outside its square: (0, 800) besides the base
    // (d = 6, g = 20, kings' distances skipped: v = 260, c = 118)
    EXPECT_EQ(passedPawnValue("8/4P3/8/8/8/8/k7/4K3 w - - 0 1", E7),
              packScore(0, 800) + packScore(20 * 20 * 118 / 256, 118 * 260 / 256));
}

TEST(EvaluationKingSafety, AttackIndexIsCappedAt99)
{
    // A bare king under queen, two rooks and two knights: the index runs far
    // past the end of the curve and is held at its last entry.
    initializeProgramForTests();
    EXPECT_EQ(kingSafetyCurve[99], 500);
    auto cache = std::make_unique<KingShelterCache>();
    clearKingShelterCache(cache.get());
    const Position pos = fromFen("6k1/8/8/8/8/4nn1q/5r1r/6K1 w - - 0 1");
    EvalInfo info = prepareThroughPieces(pos);
    info.kingShelterCache = cache.get();
    ASSERT_TRUE(info.kingAttackEnabled[0]);
    EXPECT_EQ(evaluateKingSafety(&pos, &info, WHITE) - kingShelterCached(&pos, WHITE, cache.get()), 500);
}

TEST(EvaluationKingSafety, ShelterWorkedByHand)
{
    // King g1 with f2 and h2: the diagonal pawn f2 (0), the h-file toward the
    // edge (pawn 0, no storm 5), the f-file toward the centre (0, no storm
    // 10); the g-file as the case says.
    const struct {
        const char* fen;
        Square king;
        int shelter;
        const char* why;
    } cases[] = {
        {"4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1", G1, 25, "g2: 0, no storm 10"},
        {"4k3/8/8/8/6p1/6P1/5P1P/6K1 w - - 0 1", G1, 40, "g3: 15, storm on g4 right above it: 20 halved"},
        {"4k3/8/8/8/8/6p1/5PPP/6K1 w - - 0 1", G1, 65, "g2: 0, storm on g3 right above it but on rank 3: 50"},
        {"4k3/8/8/8/6p1/8/5PPP/6K1 w - - 0 1", G1, 35, "g2: 0, storm on g4 not right above it: 20"},
        {"4k3/8/8/8/8/8/PPP5/1K6 w - - 0 1", B1, 25, "queen's side: a-file toward the edge, c toward the centre"},
        {"4k3/8/8/8/8/8/8/6K1 w - - 0 1", G1, 55 + 10 + 30 + 10 + 30 + 5 + 8, "no pawns at all"},
    };
    for (const auto& c : cases) {
        const Position pos = fromFen(c.fen);
        EXPECT_EQ(kingShelter(&pos, c.king, WHITE), c.shelter) << c.fen << ": " << c.why;
        // Black's king on the mirrored board gets the same value.
        const Position mirrored = perft::mirrorPosition(pos);
        EXPECT_EQ(kingShelter(&mirrored, c.king ^ 56, BLACK), c.shelter) << c.fen << " mirrored";
    }
}

TEST(EvaluationKingSafety, ShelterAndAttackIndex)
{
    initializeProgramForTests();
    auto cache = std::make_unique<KingShelterCache>();
    clearKingShelterCache(cache.get());
    // storming pawns on rank 6 are worth nothing: the shelter sum 0 becomes 10
    const Position zero = fromFen("4k3/8/5ppp/8/8/8/5PPP/6K1 w - - 0 1");
    EXPECT_EQ(kingShelter(&zero, G1, WHITE), 10);

    // one knight attacking and one storming pawn: attackers 1 + 1 / 2 = 1, no attack index
    const char* one = "1r1qk3/8/8/8/5n2/7p/5PPP/6K1 w - - 0 1";
    Position pos = fromFen(one);
    EvalInfo info = prepareThroughPieces(pos);
    info.kingShelterCache = cache.get();
    ASSERT_TRUE(info.kingAttackEnabled[0]);
    EXPECT_EQ(info.kingAttackUnits[1], 65536 + 2);
    EXPECT_EQ(evaluateKingSafety(&pos, &info, WHITE), kingShelterCached(&pos, WHITE, cache.get()));

    // a second attacker, the queen on h4, gives an attack index and a penalty from the curve
    pos = fromFen("1r2k3/8/8/8/5n1q/7p/5PPP/6K1 w - - 0 1");
    info = prepareThroughPieces(pos);
    info.kingShelterCache = cache.get();
    EXPECT_EQ((info.kingAttackUnits[1] + 32768) >> 16, 2);
    EXPECT_GT(evaluateKingSafety(&pos, &info, WHITE), kingShelterCached(&pos, WHITE, cache.get()));

    // the shelter cache value is the mean of the king's square and its best castling square
    const Position castling = fromFen("4k3/8/8/8/8/8/5PPP/4K2R w K - 0 1");
    const int here = kingShelter(&castling, E1, WHITE), there = kingShelter(&castling, G1, WHITE);
    EXPECT_EQ(kingShelterCached(&castling, WHITE, cache.get()), (here + std::min(here, there)) / 2);
}

TEST(EvaluationSpace, Counts)
{
    initializeProgramForTests();
    struct Case {
        const char* fen;
        int white;
        int black;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 8, 8},
        // c2-f4 without the pawns' squares: 9 squares, 6 of them behind c4, d4, e4
        // black: c6-f7, since c5-f5 are attacked by the white pawns
        {"4k3/8/8/8/2PPP3/8/8/4K3 w - - 0 1", 15, 8},
    };
    for (const Case& c : cases) {
        const Position pos = fromFen(c.fen);
        EvalInfo info = prepareThroughPieces(pos);
        info.attackMaps[0] |= info.attackMaps[10];
        info.attackMaps[1] |= info.attackMaps[11];
        EXPECT_EQ(evaluateSpace(&pos, &info, WHITE), c.white) << c.fen;
        EXPECT_EQ(evaluateSpace(&pos, &info, BLACK), c.black) << c.fen;
    }
}

}  // namespace
