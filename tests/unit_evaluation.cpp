// Evaluation: colour and file symmetry over many positions, cache
// transparency, and worked values of the start-up tables and the terms.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "board/bitboard.h"
#include "board/fen.h"
#include "evaluation_test_support.h"
#include "search/evaluation.h"
#include "search/evaluation_bitbase.h"
#include "search/evaluation_colour.h"
#include "search/evaluation_king.h"
#include "search/evaluation_material.h"
#include "search/evaluation_pawns.h"
#include "search/evaluation_tables.h"
#include "tools/support/perft.h"

namespace {

using evaluation_test::Caches;
using evaluation_test::fenOf;
using evaluation_test::fromFen;

Position fileMirror(const Position& pos)
{
    Position m = pos;
    for (int s = 0; s < 64; ++s) m.board[s] = pos.board[s ^ 7];
    m.enPassantSquare = pos.enPassantSquare < 0 ? NO_SQUARE : pos.enPassantSquare ^ 7;
    recalculatePosition(&m);
    return m;
}

// Positions reached by random legal play from a few starting points.
const std::vector<Position>& randomPositions()
{
    static std::vector<Position> positions;
    if (!positions.empty()) return positions;
    initializeProgramForTests();
    const char* starts[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
        "2r3k1/pp3ppp/4p3/3pP3/1n1P4/1B3N2/PP3PPP/4R1K1 b - - 0 1",
        "8/5pk1/6p1/8/3K4/8/5PP1/8 w - - 0 1",
        "4k3/8/8/3b4/8/8/2B2PP1/4K3 w - - 0 1",
        "r1b2rk1/2q1bppp/p2p1n2/np2p3/3PP3/2P2N1P/PPB2PP1/RNBQR1K1 w - - 0 12",
    };
    std::mt19937 random(12345);
    perft::ThreadHolder holder;
    for (const char* fen : starts) {
        for (int game = 0; game < 12; ++game) {
            if (!perft::setup(holder, fen)) {
                ADD_FAILURE() << fen;
                break;
            }
            for (int ply = 0; ply < 90; ++ply) {
                positions.push_back(holder->position);
                MovePicker list;
                generateLegalMoves(*holder.get(), list);
                if (list.count == 0 || holder->ply >= PV_MAX - 2) break;
                playMove(holder.get(), list.moves[random() % unsigned(list.count)]);
            }
        }
    }
    return positions;
}

TEST(EvaluationSymmetry, ColourMirrorGivesTheSameScore)
{
    Caches caches;
    int compared = 0;
    for (const Position& pos : randomPositions()) {
        const Position mirrored = perft::mirrorPosition(pos);
        ASSERT_EQ(caches.evaluate(pos), caches.evaluate(mirrored)) << fenOf(pos);
        ++compared;
    }
    EXPECT_GT(compared, 7000);
}

TEST(EvaluationSymmetry, FileMirrorGivesTheSameScoreWithoutCastlingRights)
{
    Caches caches;
    int compared = 0;
    for (const Position& pos : randomPositions()) {
        if (pos.castlingRights != 0) continue;
        ASSERT_EQ(caches.evaluate(pos), caches.evaluate(fileMirror(pos))) << fenOf(pos);
        ++compared;
    }
    EXPECT_GT(compared, 3000);
}

TEST(EvaluationCaches, DisablingTheCachesChangesNoScore)
{
    Caches caches;
    const auto& positions = randomPositions();
    std::vector<int> cached;
    // twice through, so that the second pass is served from the caches
    for (int pass = 0; pass < 2; ++pass)
        for (const Position& pos : positions) cached.push_back(caches.evaluate(pos));
    evaluationCacheBypass = true;
    Caches fresh;
    for (size_t i = 0; i < positions.size(); ++i) {
        EXPECT_EQ(fresh.evaluate(positions[i]), cached[i]) << i;
        EXPECT_EQ(fresh.evaluate(positions[i]), cached[positions.size() + i]) << i;
    }
    evaluationCacheBypass = false;
}

TEST(EvaluationCaches, KingDangerPenaltyIsTheSameFromTheCache)
{
    Caches caches, bypassed;
    for (const Position& pos : randomPositions()) {
        EvalInfo a, b;
        caches.evaluate(pos, &a);
        caches.evaluate(pos, &a);
        evaluationCacheBypass = true;
        bypassed.evaluate(pos, &b);
        evaluationCacheBypass = false;
        ASSERT_EQ(a.kingDangerPenalty[0], b.kingDangerPenalty[0]);
        ASSERT_EQ(a.kingDangerPenalty[1], b.kingDangerPenalty[1]);
    }
}

// --- start-up tables ----------------------------------------------------------

TEST(EvaluationTables, WorkedValues)
{
    initializeProgramForTests();
    EXPECT_EQ(openingValue(pieceSquareTable[WHITE_KNIGHT][A8]), 246);
    EXPECT_EQ(endgameValue(pieceSquareTable[WHITE_KNIGHT][A8]), 312);
    EXPECT_EQ(pieceSquareTable[BLACK_KNIGHT][A1], pieceSquareTable[WHITE_KNIGHT][A8]);
    EXPECT_EQ(kingSafetyCurve[99], 500);
    EXPECT_EQ(kingSafetyCurve[29], 100);
    EXPECT_EQ(kingSafetyCurve[50], 300);
    EXPECT_EQ(kingSafetyCurve[66], 492);
    EXPECT_EQ(kingSafetyCurve[67], 500);
    const int start[17] = {0, 0, 0, 1, 1, 3, 4, 5, 7, 9, 12, 14, 17, 20, 23, 27, 30};
    for (int i = 0; i < 17; ++i) EXPECT_EQ(kingSafetyCurve[i], start[i]) << i;
    for (int i = 1; i < KING_SAFETY_CURVE_SIZE; ++i) EXPECT_LE(kingSafetyCurve[i] - kingSafetyCurve[i - 1], 12);
    EXPECT_EQ(squareOfPawn[WHITE][E4], 0xFFFFFFFFFF000000ULL);
    EXPECT_EQ(squareOfPawn[WHITE][A2], 0x7F7F7F7F7F7F7F00ULL);
    EXPECT_EQ(squareOfPawn[BLACK][E5], 0xFFFFFFFFFFULL);
    EXPECT_EQ(fileAheadMask[WHITE][E4], 0x1010101000000000ULL);
    EXPECT_EQ(fileAheadMask[BLACK][E4], 0x101010ULL);
    EXPECT_EQ(adjacentFilesAheadMask[WHITE][A6], 0x0202000000000000ULL);
    EXPECT_EQ(rookTrapSquares[H1], squareBit[F1] | squareBit[G1]);
    EXPECT_EQ(rookTrapSquares[B8], squareBit[C8]);
    EXPECT_EQ(rookTrapSquares[D1], 0u);
    EXPECT_EQ(attackBonus[BLACK_PAWN][WHITE_KNIGHT], packScore(-6, -8));
    EXPECT_EQ(attackBonus[BLACK_PAWN][WHITE_ROOK], packScore(-10, -12));
    EXPECT_EQ(pinBonus[BLACK_ROOK][BLACK_KING], packScore(3, 5));
    EXPECT_EQ(pinBonus[BLACK_BISHOP][WHITE_ROOK], packScore(15, 25));
    EXPECT_EQ(queenMobility[0], packScore(-3, -7));
    EXPECT_EQ(queenMobility[27], packScore(7, 13));
    EXPECT_EQ(queenMobility[10], packScore(4, 12));
    EXPECT_EQ(kingPositionWeight[B1], 0);
    EXPECT_EQ(kingPositionWeight[D3], 12);
    EXPECT_EQ(pawnSquareWeight[E4], 5);
    // kingPawnSources: pawns that attack a neighbour of a king on g1
    EXPECT_TRUE(kingPawnSources[G1][BLACK] & squareBit[H3]);
    EXPECT_FALSE(kingPawnSources[G1][BLACK] & squareBit[G4]);
}

TEST(EvaluationTables, PackedScoreArithmetic)
{
    const PackedScore a = packScore(-10, 20), b = packScore(15, -30);
    EXPECT_EQ(openingValue(a + b), 5);
    EXPECT_EQ(endgameValue(a + b), -10);
    EXPECT_EQ(openingValue(3 * b), 45);
    EXPECT_EQ(endgameValue(3 * b), -90);
    EXPECT_EQ(openingValue(7 * 65537), 7);
    EXPECT_EQ(endgameValue(7 * 65537), 7);
}

// --- material table -------------------------------------------------------------

struct MaterialCase {
    const char* fen;
    int whiteScale;
    int blackScale;
    int whiteId;
    int blackId;
};

// The evaluation's own scan (two 32-bit halves on i386) against the board's.
TEST(EvaluationMaterial, TableEntries)
{
    initializeProgramForTests();
    const MaterialCase cases[] = {
        {"4k3/8/8/8/8/8/3P4/3RK2r w - - 0 1", 16, 1, 5, 0},   // rook and pawn against rook
        {"4k3/8/8/8/8/8/8/2N1KN2 w - - 0 1", 0, 0, 0, 0},     // two knights
        {"4k3/7p/8/8/8/8/8/2N1KN2 w - - 0 1", 16, 4, 2, 1},   // two knights against a pawn
        {"4k3/8/8/8/4b3/8/3P4/2B1K3 w - - 0 1", 0, 0, 3, 0},  // opposite bishops, one pawn
        {"4k3/8/8/8/8/8/8/3RK1b1 w - - 0 1", 2, 0, 0, 0},     // rook against bishop
        {"4k3/8/8/8/8/8/8/3RK1n1 w - - 0 1", 2, 0, 0, 0},     // rook against knight
        {"4k3/8/8/8/8/8/8/2BBK1n1 w - - 0 1", 8, 0, 0, 0},    // bishop pair against knight
        {"4k3/8/8/8/8/8/8/3QK1r1 w - - 0 1", 16, 1, 0, 0},    // queen against rook
        {"4k3/8/8/8/8/8/3PP3/4K3 w - - 0 1", 8, 0, 1, 0},     // two pawns
        {"4k3/8/8/8/8/8/8/2BRK1r1 w - - 0 1", 1, 1, 0, 0},    // rook and bishop against rook
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, 0, 0, 0},        // bare kings
        {"4k3/8/8/8/8/8/3P4/3QK2q w - - 0 1", 16, 1, 7, 0},   // queen and pawn against queen
    };
    for (const MaterialCase& c : cases) {
        const Position pos = fromFen(c.fen);
        const MaterialEntry& entry = materialEntry(&pos);
        EXPECT_EQ(entry.scale[WHITE], c.whiteScale) << c.fen;
        EXPECT_EQ(entry.scale[BLACK], c.blackScale) << c.fen;
        EXPECT_EQ(entry.specialId[WHITE], c.whiteId) << c.fen;
        EXPECT_EQ(entry.specialId[BLACK], c.blackId) << c.fen;
    }
}

TEST(EvaluationMaterial, SignatureCapsCounts)
{
    initializeProgramForTests();
    const Position three = fromFen("4k3/8/8/8/8/8/8/RRRRK3 w - - 0 1");
    EXPECT_EQ((colorSignature(&three, WHITE) >> SIGNATURE_ROOK_SHIFT) & 3, 3);
    const Position queens = fromFen("4k3/8/8/8/8/8/8/QQ2K3 w - - 0 1");
    const Position queen = fromFen("4k3/8/8/8/8/8/8/Q3K3 w - - 0 1");
    EXPECT_EQ(colorSignature(&queens, WHITE), colorSignature(&queen, WHITE));
}

struct ScaleCase {
    const char* fen;
    int scale;  // scaleFactor for the side named
    Color side;
};

TEST(EvaluationMaterial, RunTimeScaleAndSpecialEndgames)
{
    initializeProgramForTests();
    const ScaleCase cases[] = {
        {"k7/8/8/8/8/8/P7/K7 w - - 0 1", 0, WHITE},          // rook pawn, king in front
        {"8/8/8/8/3k4/8/P7/K7 w - - 0 1", 16, WHITE},        // king not in front
        {"7k/8/8/8/8/8/P6P/K7 w - - 0 1", 8, WHITE},         // a- and h-pawn: not in front of both
        {"k7/8/8/8/8/8/P7/K1B5 w - - 0 1", 0, WHITE},        // wrong bishop
        {"k7/8/8/8/8/8/P7/K2B4 w - - 0 1", 16, WHITE},       // right bishop
        {"4k3/8/8/8/4b3/8/3PP3/2B1K3 w - - 0 1", 8, WHITE},  // opposite bishops, two pawns
        {"3k4/8/8/8/3P4/8/7r/3RK3 w - - 0 1", 2, WHITE},     // defender in front of a pawn that has not passed rank 5
        {"8/3k4/8/8/8/8/3P3r/3RK3 w - - 0 1", 2, WHITE},
        {"3k4/8/3PK3/8/8/8/7r/3R4 w - - 0 1", 16, WHITE},  // pawn and king beyond rank 5
        {"8/8/6k1/8/8/8/3P3r/3RK3 w - - 0 1", 16, WHITE},  // not in front
        {"2k5/7q/8/8/8/8/1P6/1Q2K3 w - - 0 1", 1, WHITE},  // queen and knight pawn, defender in front
        {"7k/8/8/8/8/8/8/4K1NN w - - 0 1", 0, WHITE},
        {"7k/8/8/p7/8/8/8/4K1NN w - - 0 1", 8, WHITE},     // blockade broken: pawn on a5 is advanced
        {"7k/8/8/8/8/p7/8/4K1NN w - - 0 1", 0, WHITE},     // pawn on a3 is not
        {"4k3/8/8/8/8/8/8/QQ2K1r1 w - - 0 1", 16, WHITE},  // two queens
        // Bishop and rook pawn: the pawn is left out only with the wrong
        // bishop, the defending king next to the corner and no pawn beside it.
        {"8/1k6/8/8/8/8/P7/K1B5 w - - 0 1", 0, WHITE},   // king next to a8
        {"8/2k5/8/8/8/8/P7/K1B5 w - - 0 1", 16, WHITE},  // two steps away
        {"k7/8/8/8/8/8/PP6/K1B5 w - - 0 1", 16, WHITE},  // a pawn on the b-file too
        // Rook and two pawns against rook: the defender in front of both pawns
        // holds files a and c, f and h or one file.
        {"r7/8/6k1/8/5P1P/8/8/R3K3 w - - 0 1", 4, WHITE},
        {"r7/8/1k6/8/P1P5/8/8/4K2R w - - 0 1", 4, WHITE},
        {"r7/8/5k2/8/5P2/5P2/8/R3K3 w - - 0 1", 4, WHITE},
        {"r7/8/6k1/8/5PP1/8/8/R3K3 w - - 0 1", 16, WHITE},  // files f and g
        {"r7/8/1k6/8/5P1P/8/8/R3K3 w - - 0 1", 16, WHITE},  // the king far from both
        // Queen and two pawns against queen: files a and b, g and h or one
        // file, with the defender in front of every pawn.
        {"q7/8/7k/8/6PP/8/8/Q3K3 w - - 0 1", 4, WHITE},
        {"q7/8/6k1/8/5PP1/8/8/Q3K3 w - - 0 1", 16, WHITE},  // files f and g
        {"q7/8/1k6/8/6PP/8/8/Q3K3 w - - 0 1", 16, WHITE},   // not in front
    };
    for (const ScaleCase& c : cases) {
        const Position pos = fromFen(c.fen);
        EXPECT_EQ(scaleFactor(&pos, c.side), c.scale) << c.fen;
    }
}

TEST(EvaluationMaterial, ImbalanceAndMopUp)
{
    initializeProgramForTests();
    // bishop pair for white only: pair value plus the minor majority is not there
    const Position pair = fromFen("4k3/pppppppp/8/8/8/8/PPPPPPPP/2B1KB2 w - - 0 1");
    const PackedScore expected = packScore(valueBishopPairOpening, valueBishopPairEndgame) + packScore(22, 14);
    EXPECT_EQ(materialImbalance(&pair), expected);
    const Position mirroredPair = perft::mirrorPosition(pair);
    EXPECT_EQ(materialImbalance(&mirroredPair), -expected);
    const Position knights = fromFen("4k3/pppppppp/8/8/8/8/PPPPPPPP/1N2K1N1 w - - 0 1");
    // (8 - 5) * 2 knights * (2, 14) + minor majority
    EXPECT_EQ(materialImbalance(&knights), 6 * packScore(2, 14) + packScore(22, 14));

    const Position lone = fromFen("8/8/8/8/8/8/3Q4/k3K3 w - - 0 1");
    EXPECT_FALSE(needsMopUp(&lone, WHITE));
    EXPECT_TRUE(needsMopUp(&lone, BLACK));
    // a1: w = 3, u = 0, o = 7: no bishop table 3 - 0 + 6 = 9; kings 4 apart
    EXPECT_EQ(mopUpValue(&lone, BLACK), 15 * 9 - 5 * 4 + 35);
    EXPECT_EQ(mopUpDarkCorner[A1], 3 - 0 + 21);
    EXPECT_EQ(mopUpLightCorner[A1], 3 - 21 + 21);
}

// --- driver ---------------------------------------------------------------------

TEST(EvaluationDriver, EdgeCases)
{
    initializeProgramForTests();
    Caches caches;
    // kings only: scale 0, phase 256
    EXPECT_EQ(caches.evaluate(fromFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1")), 0);
    EXPECT_EQ(caches.evaluate(fromFen("4k3/8/8/8/8/8/8/4K3 b - - 0 1")), 0);
    // side to move: differs by twice the tempo before blending, sign flips
    const Position w = fromFen("r1b1kbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNB1KB1R w KQkq - 2 3");
    Position b = w;
    b.activeColor = BLACK;
    recalculatePosition(&b);
    const int whiteView = caches.evaluate(w), blackView = -caches.evaluate(b);
    EXPECT_NEAR(whiteView - blackView, blendScore(2 * packScore(20, 10), &w), 1);
    // bishop and pawn against the other bishop: a quarter of the opening part
    const Position bishops = fromFen("4k3/8/8/8/4b3/8/3P4/2B1K3 w - - 0 1");
    EXPECT_EQ(scaleFactor(&bishops, WHITE), 0);
    EXPECT_EQ(blendScore(packScore(400, 800), &bishops), 400 * 4 * (256 - bishops.gamePhase) / 4096);
}

TEST(EvaluationDriver, PawnlessPositionsAreNeverCached)
{
    initializeProgramForTests();
    Caches caches;
    const Position pos = fromFen("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
    EXPECT_EQ(pos.pawnHashValue, 0u);
    const int fresh = caches.evaluate(pos);
    EXPECT_EQ(caches.evaluate(pos), fresh);
    for (const PawnHashEntry& e : caches.pawns->entries) ASSERT_EQ(e.key, 0u);
    // Key 0 also marks an empty entry: whatever the entry a pawnless position
    // maps to holds, it is never read as that position's pawn structure.
    PawnHashEntry& slot = caches.pawns->entries[0];
    slot.key = 0;
    slot.score = packScore(400, 400);
    slot.passedPawns[WHITE] = slot.holes[BLACK] = ~Bitboard(0);
    slot.pawnChances[WHITE] = slot.pawnChances[BLACK] = 0;
    EXPECT_EQ(caches.evaluate(pos), fresh);
}

// --- pawn structure ---------------------------------------------------------------

TEST(EvaluationPawns, StructureCases)
{
    initializeProgramForTests();
    EvalInfo info{};
    // d4 against e6: neither passed nor candidate, both isolated and open; they cancel
    Position pos = fromFen("4k3/8/4p3/8/3P4/8/8/4K3 w - - 0 1");
    analysePawns(&pos, &info);
    EXPECT_EQ(info.passedPawns[0] | info.passedPawns[1], 0u);
    EXPECT_EQ(info.candidatePawns[0] | info.candidatePawns[1], 0u);
    EXPECT_EQ(info.weakPawns[0], squareBit[D4]);
    EXPECT_EQ(info.weakPawns[1], squareBit[E6]);
    info.score = 0;
    scoreWeakPawns(&pos, &info);
    EXPECT_EQ(info.score, 0);

    // doubled: only the rear pawn is doubled, only the front one passed
    pos = fromFen("4k3/8/8/3P4/8/3P4/8/4K3 w - - 0 1");
    analysePawns(&pos, &info);
    EXPECT_EQ(info.doubledPawns[0], squareBit[D3]);
    EXPECT_EQ(info.passedPawns[0], squareBit[D5]);

    // candidate: c4 and d4 against d6
    pos = fromFen("4k3/8/3p4/8/2PP4/8/8/4K3 w - - 0 1");
    analysePawns(&pos, &info);
    EXPECT_EQ(info.candidatePawns[0], squareBit[C4]);
    EXPECT_EQ(info.connectedPawns[0], squareBit[C4] | squareBit[D4]);
    EXPECT_TRUE(info.pawnChances[0]);
}

TEST(EvaluationPawns, UnstoppablePawnAndRookFileBonus)
{
    initializeProgramForTests();
    Caches caches;
    // king and pawn on the 7th against a bare king outside the square
    const Position pos = fromFen("8/4P3/8/8/8/8/k7/4K3 w - - 0 1");
    const EvalInfo info = caches.infoOf(pos);
    // the (0, 800) bonus dominates the endgame half
    EXPECT_GT(endgameValue(info.score), 800);
}

// --- king safety ------------------------------------------------------------------

TEST(EvaluationKing, ShelterValues)
{
    initializeProgramForTests();
    const Position castled = fromFen("4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1");
    EXPECT_EQ(kingShelter(&castled, G1, WHITE), 25);
    const Position mirrored = perft::mirrorPosition(castled);
    EXPECT_EQ(kingShelter(&mirrored, G8, BLACK), 25);
    // bare king on g1: 8 + 55 + 10 + 30 + 10 + 30 + 5
    const Position bare = fromFen("4k3/8/8/8/8/8/8/6K1 w - - 0 1");
    EXPECT_EQ(kingShelter(&bare, G1, WHITE), 8 + 55 + 10 + 30 + 10 + 30 + 5);
    // a storming pawn on g3 against the g2 pawn... on the king's file it is directly above g2
    const Position storm = fromFen("4k3/8/8/8/8/6p1/5PPP/6K1 w - - 0 1");
    EXPECT_EQ(kingShelter(&storm, G1, WHITE), 0 + 0 + 50 + 10 + 5);
}

TEST(EvaluationKing, NoAttackWithoutQueenOrEnoughPieces)
{
    initializeProgramForTests();
    Caches caches;
    // black has its queen and no other piece: only the shelter counts
    const Position pos = fromFen("4k3/8/8/8/8/5q2/5PPP/6K1 w - - 0 1");
    EvalInfo info = caches.infoOf(pos);
    EXPECT_EQ(info.kingAttackEnabled[0], 0);
    EXPECT_EQ(evaluateKingSafety(&pos, &info, WHITE), kingShelterCached(&pos, WHITE, caches.shelter.get()));
}

}  // namespace
