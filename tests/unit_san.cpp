/*
 * Checks the conversion between moves and SAN text in both directions. Tables of positions drive
 * the writer moveToSan through sanOf and the reader parseSan through readSan, with coordinate text
 * such as "e2e4" standing for the move. A last test joins the two: it writes the legal moves of
 * several positions and reads each text back in the same position. The writer works on a whole
 * SearchThread, which must be set up from a FEN and given a history table first; the reader needs
 * only a position.
 */
#include <gtest/gtest.h>

#include <string>

#include "board/fen.h"
#include "board/legality.h"
#include "frontend/san.h"
#include "pgn_test_support.h"

namespace {

using pgn_test::coordinateMove;
using pgn_test::coordinateText;

struct San : ::testing::Test {
    static void SetUpTestSuite() { initializeProgramForTests(); }
};

// Writes one move as SAN and also checks that the writer leaves the thread as it found it. The
// thread and history table are static and shared by the calls, so setupFromFen has to load the
// position anew each time.
std::string sanOf(const char* fen, const char* move)
{
    static SearchThread thread;
    EXPECT_EQ(setupFromFen(&thread, fen), 0) << fen;
    static HistoryTable history;
    thread.historyTable = &history;
    const Position before = thread.position;
    char text[SAN_TEXT_SIZE];
    // Needs the history table set above and a buffer of SAN_TEXT_SIZE characters.
    moveToSan(&thread, coordinateMove(move), text);
    // The position is made and unmade inside.
    EXPECT_EQ(memcmp(&before, &thread.position, sizeof before), 0) << fen << " " << move;
    EXPECT_EQ(thread.ply, 0);
    // The return type turns the local buffer into a std::string before the buffer goes out of
    // scope.
    return text;
}

// Reads one token and gives the move as coordinate text; a token that matches no move comes back
// as "none".
std::string readSan(const char* fen, const char* token)
{
    const Position position = pgn_test::positionOf(fen);
    return coordinateText(parseSan(token, &position));
}

// Knights on e4 and f3 both reach g5, so the origin file is needed: Nfg5 or Neg5+. A knight
// leaving e4 also opens the e-file from the queen on e2 to the king on e8, which makes Nf6 a
// double check and mate.
constexpr const char* POSITION_A = "r2qkb1r/ppp2ppp/3p4/5b2/3PN3/n4N2/PPP1QPPP/R3K2R w KQkq - 0 1";
// The knight on e7 is pinned by the rook on e2.
constexpr const char* POSITION_B = "r3k2r/n3nppp/3n2P1/8/1q1q4/2B5/1q1pRPPP/5RK1 b kq - 0 1";

// The last two fields swap roles with the direction. For the writer, move is the coordinate input
// and san the expected text; in ReaderForms, move holds the SAN token and san the expected
// coordinate text.
struct SanCase {
    const char* fen;
    const char* move;
    const char* san;
};

TEST_F(San, WriterGivesTheReferenceTable)
{
    // In POSITION_B three black queens can take on c3. The one on b4 shares its file with b2 and
    // its rank with d4, so it needs the whole square: Qb4xc3. For b2 the rank is enough, for d4
    // the file. An illegal move yields a message in place of SAN.
    const SanCase cases[] = {
        {POSITION_A, "d4d5", "d5"},    {POSITION_A, "e1g1", "O-O"},    {POSITION_A, "e1c1", "O-O-O"},
        {POSITION_A, "e4d6", "Nxd6+"}, {POSITION_A, "e4f6", "Nf6#"},   {POSITION_A, "f3g5", "Nfg5"},
        {POSITION_A, "e4g5", "Neg5+"}, {POSITION_A, "b2a3", "bxa3"},   {POSITION_B, "e7f5", "(illegal move: e7-f5)"},
        {POSITION_B, "d2d1b", "d1=B"}, {POSITION_B, "b4c3", "Qb4xc3"}, {POSITION_B, "b2c3", "Q2xc3"},
        {POSITION_B, "d4c3", "Qdxc3"}, {POSITION_B, "d6f5", "Nf5"},    {POSITION_B, "d6c8", "Ndc8"},
    };
    for (const SanCase& c : cases) EXPECT_EQ(sanOf(c.fen, c.move), c.san) << c.fen << " " << c.move;
}

TEST_F(San, WriterForms)
{
    // In the pinned case the knight on f3 shields the king on h1 from the bishop on d5, so only
    // the b1 knight can go to d2 and plain Nd2 is expected.
    const SanCase cases[] = {
        // Pawn captures name the file, en passant too; promotions with '=' and the letter.
        {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", "e4d5", "exd5"},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", "e5f6", "exf6"},
        {"8/4P2k/8/8/8/8/8/K7 w - - 0 1", "e7e8q", "e8=Q"},
        {"5r2/4P3/6k1/8/8/8/8/K7 w - - 0 1", "e7f8n", "exf8=N+"},
        // Disambiguation by file, by rank, not for a pinned piece.
        {"4k3/8/8/8/8/5N2/8/1N5K w - - 0 1", "b1d2", "Nbd2"},
        {"4k3/8/8/8/8/5N2/8/1N5K w - - 0 1", "f3d2", "Nfd2"},
        {"4k3/8/8/8/8/1N6/8/1N5K w - - 0 1", "b1d2", "N1d2"},
        {"4k3/8/8/8/8/1N6/8/1N5K w - - 0 1", "b3d2", "N3d2"},
        {"4k3/8/8/3b4/8/5N2/8/1N5K w - - 0 1", "b1d2", "Nd2"},
        // Castling with check; king steps are piece moves.
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "O-O+"},
        {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", "O-O-O+"},
        {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", "e8c8", "O-O-O"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1f2", "Kf2"},
        {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "h5f7", "Qxf7#"},
    };
    for (const SanCase& c : cases) EXPECT_EQ(sanOf(c.fen, c.move), c.san) << c.fen << " " << c.move;
}

TEST_F(San, ReaderForms)
{
    // A bare "e8" gives "e7e8" without a promotion letter: the reader does not fill in a queen.
    // "xe4" gives "none" although a pawn could step to e4.
    const SanCase cases[] = {
        // Origin by file, rank and whole square, with and without 'x' or '-'.
        {"rnbqkb1r/ppp1pppp/5n2/3p4/3P4/5N2/PPP1PPPP/RNBQKB1R b KQkq - 1 3", "Nbd7", "b8d7"},
        {"rnbqkb1r/ppp1pppp/5n2/3p4/3P4/5N2/PPP1PPPP/RNBQKB1R b KQkq - 1 3", "Nfd7", "f6d7"},
        {"rnbqkb1r/ppp1pppp/5n2/3p4/3P4/5N2/PPP1PPPP/RNBQKB1R b KQkq - 1 3", "N8d7", "b8d7"},
        {"7k/8/8/8/8/4R3/8/K3R3 w - - 0 1", "R1e2", "e1e2"},
        {"7k/8/8/8/8/4R3/8/K3R3 w - - 0 1", "R3e2", "e3e2"},
        {"1k6/8/8/8/4Q2Q/8/K7/4r2Q w - - 0 1", "Qh4xe1", "h4e1"},
        {"1k6/8/8/8/4Q2Q/8/K7/4r2Q w - - 0 1", "Qh1xe1", "h1e1"},
        {"1k6/8/8/8/4Q2Q/8/K7/4r2Q w - - 0 1", "Qexe1", "e4e1"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "Ng1-f3", "g1f3"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "Ng1f3", "g1f3"},
        // Pawn pushes, double steps, captures and en passant, for both colours.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e4", "e2e4"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e3", "e2e3"},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "d5", "d7d5"},
        {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", "exd5", "e4d5"},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", "exf6", "e5f6"},
        // Promotions: '=' with each letter, and the forms without '='.
        {"8/4P2k/8/8/8/8/8/K7 w - - 0 1", "e8=N", "e7e8n"},
        {"8/4P2k/8/8/8/8/8/K7 w - - 0 1", "e8=Q", "e7e8q"},
        {"8/4P2k/8/8/8/8/8/K7 w - - 0 1", "e8=R", "e7e8r"},
        {"8/4P2k/8/8/8/8/8/K7 w - - 0 1", "e8=B", "e7e8b"},
        {"8/4P2k/8/8/8/8/8/K7 w - - 0 1", "e8Q", "e7e8q"},
        {"8/4P2k/8/8/8/8/8/K7 w - - 0 1", "e8n", "e7e8n"},
        {"8/4P2k/8/8/8/8/8/K7 w - - 0 1", "e8", "e7e8"},
        {"5r1k/4P3/8/8/8/8/8/K7 w - - 0 1", "exf8=Q+", "e7f8q"},
        {"5r1k/4P3/8/8/8/8/8/K7 w - - 0 1", "exf8R", "e7f8r"},
        {"k7/8/8/8/8/8/4p3/K4R2 b - - 0 1", "exf1=Q+", "e2f1q"},
        // Castling, also with zeros and marks.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O-O", "e1c1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "0-0", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "0-0-0", "e1c1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O+", "e8g8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O-O!?", "e8c8"},
        // Check, mate and annotation marks end the token.
        {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "Qxf7#", "h5f7"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "Nf3!?", "g1f3"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e4{best}", "e2e4"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "Nf3)", "g1f3"},
        // Two knights reach f3, the higher one (d2) pinned: the other is taken.
        {"4k3/8/8/8/1b6/8/3N4/4K1N1 w - - 0 1", "Nf3", "g1f3"},
        // Tokens that name no square or no piece.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "Nf", "none"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "Ni3", "none"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e9", "none"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e1", "none"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "Qd4", "none"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "xe4", "none"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "a", "none"},
        {"8/8/8/8/8/8/8/K6k w - - 0 1", "hxi8", "none"},
    };
    // Here c.move is the token to read and c.san the coordinate text it must give.
    for (const SanCase& c : cases) EXPECT_EQ(readSan(c.fen, c.move), c.san) << c.fen << " " << c.move;
}

// Every legal move of a few busy positions is written and read back to itself.
TEST_F(San, WriterAndReaderAgreeOnEveryLegalMove)
{
    const char* fens[] = {POSITION_A,
                          POSITION_B,
                          "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                          "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
                          "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
                          "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
                          "1n1n4/2P1P3/8/k7/8/8/8/4K2Q w - - 0 1"};
    static SearchThread thread;
    static HistoryTable history;
    int checked = 0;
    for (const char* fen : fens) {
        ASSERT_EQ(setupFromFen(&thread, fen), 0) << fen;
        thread.historyTable = &history;
        MovePicker list;
        generateLegalMoves(thread, list);
        for (int i = 0; i < list.count; ++i) {
            // Keeps the low 16 bits of the list entry, the part compared with the result of
            // parseSan; higher bits left in would make the comparison fail for the same move.
            const Move move = list.moves[i] & 0xFFFF;
            char text[SAN_TEXT_SIZE];
            moveToSan(&thread, move, text);
            // Reads in the position moveToSan has just worked on, so this relies on the writer
            // having restored it. Two legal moves written alike would fail here, since one text
            // can give back only one of them.
            EXPECT_EQ(parseSan(text, &thread.position), move) << fen << " " << text;
            ++checked;
        }
    }
    // Guards against an empty pass: if the generator returned few or no moves, the loops would
    // check almost nothing and still succeed.
    EXPECT_GT(checked, 150);
}

}  // namespace
