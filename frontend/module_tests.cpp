/*
 * Checks the program's modules against fixed expected results: text helpers, making and taking
 * back moves, FEN and SAN and PGN conversion, pawn analysis and tablebase scores. Each check
 * prints a "###" message and returns a count, the counts are added up per module, and a nonzero
 * sum fails the module. Tests that need a search record share one static scratch record, so each
 * must set up its own position before using it. A table pairs the module names with their tests,
 * and the runner goes through it in order and stops at the first failure.
 */
#include "frontend/module_tests.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/fen.h"
#include "board/make_move.h"
#include "board/output.h"
#include "board/position.h"
#include "board/position_check.h"
#include "board/text_tools.h"
#include "frontend/game_record.h"
#include "frontend/pgn.h"
#include "frontend/suite_runner.h"
#include "frontend/text_format.h"
#include "search/evaluation_pawns.h"
#include "tablebase/tablebase.h"

namespace {

// Returns 1 for a mismatch rather than a bool, so that callers can add the results up and go on to
// the next check. Both strings must be non-null, as strcmp reads them at once.
int expectText(const char* what, const char* got, const char* expected)
{
    if (std::strcmp(got, expected) == 0) return 0;
    printOut("### %s gave \"%s\", expected \"%s\".\n", what, got, expected);
    return 1;
}

// Takes long long so that ints and bitboards cast by the callers go through the same function. A
// mismatched bitboard is therefore printed as a signed decimal number, not as a list of squares.
int expectNumber(const char* what, long long got, long long expected)
{
    if (got == expected) return 0;
    printOut("### %s gave %lld, expected %lld.\n", what, got, expected);
    return 1;
}

// The 1 is widened before the shift, because a plain int has too few bits for 64 squares.
constexpr Bitboard bit(Square s) { return Bitboard(1) << s; }

// ---------------------------------------------------------------- Tools

int testGrowString()
{
    // Two appends make "test 123", 8 characters, and the capacity is still expected to be 256. The
    // test frees the start pointer itself, since the buffer belongs to whoever holds the
    // GrowString.
    int failures = 0;
    GrowString g;
    initGrowString(&g);
    appendToGrowString(&g, "test");
    appendFormatToGrowString(&g, " %d", 123);
    failures += expectText("GrowString append", g.start, "test 123");
    failures += expectNumber("GrowString capacity", g.capacity, 256);
    std::free(g.start);

    const char* pascal = "Pascal";
    GrowString range;
    // The end pointer is inclusive: strchr points at the 'c' of "Pascal", and the expected copy
    // "Pasc" still contains it.
    initGrowStringFromRange(&range, pascal, std::strchr(pascal, 'c'));
    failures += expectText("GrowString range", range.start, "Pasc");
    std::free(range.start);
    return failures;
}

int testWrapText()
{
    int failures = 0;
    // The single space is the one place to break "abcd efgh", so three widths give the same
    // result: 3 is shorter than a word, 4 fits a word exactly, and 5 would fit the space too. The
    // text is wrapped in place, which is why the array is declared anew in each round.
    for (int width : {3, 4, 5}) {
        char text[] = "abcd efgh";
        wrapText(text, width);
        failures += expectText("wrapText", text, "abcd\nefgh");
    }
    // A word longer than the width has no space to break at and must come out whole, not cut at 3
    // characters.
    char word[] = "abcdefgh";
    wrapText(word, 3);
    failures += expectText("wrapText of one word", word, "abcdefgh");
    return failures;
}

int testTrim()
{
    // Trimming works in place on a writable array. It must take the newline along with the blanks
    // but keep the inner space, and a text of blanks alone must become empty.
    int failures = 0;
    char text[] = "   abcd efgh\n  ";
    trimWhitespace(text);
    failures += expectText("trimWhitespace", text, "abcd efgh");
    char blank[] = " ";
    trimWhitespace(blank);
    failures += expectText("trimWhitespace of a blank", blank, "");
    return failures;
}

int testPrefixCopy()
{
    // The copy stops before the first delimiter and leaves it out; when no delimiter occurs, the
    // whole text is copied. Each result is a heap string that the caller has to free.
    int failures = 0;
    char* before6 = copyUntilAny("123456", "6");
    failures += expectText("copyUntilAny", before6, "12345");
    std::free(before6);
    char* whole = copyUntilAny("123456", " ");
    failures += expectText("copyUntilAny without a delimiter", whole, "123456");
    std::free(whole);
    return failures;
}

// ---------------------------------------------------------------- Position

// The fields kept by differences while moves are made must equal a full
// recalculation of the board.
int expectConsistent(const Position& position, const char* where)
{
    // A null result means that no field differs. The FEN is written only to name the position in
    // the message.
    if (findPositionInconsistency(position) == nullptr) return 0;
    char fen[FEN_BUFFER_SIZE];
    writeFen(&position, fen);
    printOut("### %s: the position %s differs from its recalculation.\n", where, fen);
    return 1;
}

// A move as the tests write it down. The promotion is 0 for none, otherwise a piece type without
// colour: QUEEN serves for a white and for a black pawn.
struct TestMove {
    Square from;
    Square to;
    int promotion;
};

// Plays the moves in turn without taking them back, so the thread is left in the final position
// for the caller to go on from. A failed check is counted and the line is still played to its end.
int playTestMoves(SearchThread* thread, const TestMove* moves, int count, const char* where)
{
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        // A move of the side not to move (the tests make some) is made as
        // given and only taken back; the board is not expected to add up then.
        const bool ownMove = pieceColor(thread->position.board[moves[i].from]) == thread->position.activeColor;
        // The mover's colour has to be read before this call, since the move empties the from
        // square and passes the turn.
        playTestMove(moves[i].from, moves[i].to, moves[i].promotion, thread);
        if (ownMove) failures += expectConsistent(thread->position, where);
    }
    return failures;
}

// A takeback restores the position exactly.
int playOneMove(SearchThread* thread, const TestMove& move, const char* where)
{
    return playTestMoves(thread, &move, 1, where);
}

// The count must not exceed the moves made since the last setup. The check runs after each step,
// so a takeback that leaves a wrong field is reported at the move where it happens and not only at
// the end.
int takeBack(SearchThread* thread, int count, const char* where)
{
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        unmakeMove(thread);
        failures += expectConsistent(thread->position, where);
    }
    return failures;
}

// The board, the side to move, the castling rights and the en-passant square
// (making moves keeps no move counters).
int expectFen(const SearchThread* thread, const char* where, const char* expected)
{
    char fen[FEN_BUFFER_SIZE];
    writeFen(&thread->position, fen);
    int fields = 0;
    for (char* c = fen; *c != '\0'; ++c) {
        // The fourth space ends the en-passant field. In "... w KQkq - 0 1" the text is cut after
        // the "-", which drops the two counters that the expected strings leave out.
        if (*c == ' ' && ++fields == 4) {
            *c = '\0';
            break;
        }
    }
    return expectText(where, fen, expected);
}

// Sets the thread up from a case's FEN; a refusal is reported and counted.
int setUpOrReport(SearchThread* thread, const char* fen)
{
    if (setupFromFen(thread, fen) == 0) return 0;
    printOut("### The FEN %s was refused.\n", fen);
    return 1;
}

// The one record every self-test sets its positions up on (from a FEN, which
// starts it afresh); too large for the stack.
SearchThread& scratchThread()
{
    static SearchThread thread;
    return thread;
}

// Runs the check on every case's position, set up on the scratch thread;
// the failures it reports added up, a refused FEN counting as one.
template <class Case, class Check> int testEachPosition(const Case* cases, int count, Check check)
{
    // The cases need a fen member, and the check gets the thread and the case and returns its
    // number of failures. Every case is set up from its own FEN, so what a check does to the
    // thread cannot reach the next one.
    SearchThread& thread = scratchThread();
    int failures = 0;
    for (int i = 0; i < count; ++i)
        failures += setUpOrReport(&thread, cases[i].fen) != 0 ? 1 : check(&thread, cases[i]);
    return failures;
}

int startThread(SearchThread* thread) { return setupFromFen(thread, INITIAL_POSITION_FEN) == 0 ? 0 : 1; }

int testCapturesAndPromotions()
{
    // The line contains en-passant captures by both sides, d5xc6 after c7-c5 and e4xf3 after
    // f2-f4, and the capturing promotions b7xc8 to a rook and g2xh1 to a queen. The moves
    // alternate strictly between the sides, so the consistency check runs after each of them.
    SearchThread& thread = scratchThread();
    if (startThread(&thread) != 0) return 1;
    constexpr TestMove moves[] = {
        {E2, E4, 0},    {D7, D5, 0}, {E4, D5, 0}, {D8, D5, 0},     {D2, D4, 0},     {D5, D8, 0}, {D4, D5, 0},
        {C7, C5, 0},    {D5, C6, 0}, {E7, E5, 0}, {C6, B7, 0},     {E5, E4, 0},     {F2, F4, 0}, {E4, F3, 0},
        {B7, C8, ROOK}, {F3, G2, 0}, {C8, B8, 0}, {G2, H1, QUEEN}, {D1, D8, QUEEN},
    };
    return playTestMoves(&thread, moves, int(std::size(moves)), "Captures and promotions");
}

// Plays a castling game from the initial position and compares the board.
int testCastlingLine(const char* name, const TestMove* moves, int count, const char* fen)
{
    SearchThread& thread = scratchThread();
    if (startThread(&thread) != 0) return 1;
    return playTestMoves(&thread, moves, count, name) + expectFen(&thread, name, fen);
}

int testKingsideCastling()
{
    // Castling is written as the king's own move, e1-g1 and e8-g8. The expected board shows that
    // the rooks have moved along to f1 and f8, and its "-" that neither side has castling rights
    // left.
    constexpr TestMove moves[] = {{E2, E4, 0}, {E7, E5, 0}, {G1, F3, 0}, {G8, F6, 0},
                                  {F1, C4, 0}, {F8, C5, 0}, {E1, G1, 0}, {E8, G8, 0}};
    return testCastlingLine("Kingside castling", moves, int(std::size(moves)),
                            "rnbq1rk1/pppp1ppp/5n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 w - -");
}

int testQueensideCastling()
{
    // As on the other wing, only the king's move is given, e1-c1 and e8-c8; the rooks are expected
    // on d1 and d8.
    constexpr TestMove moves[] = {{D2, D4, 0}, {D7, D5, 0}, {B1, C3, 0}, {B8, C6, 0}, {C1, F4, 0},
                                  {C8, F5, 0}, {D1, D2, 0}, {D8, D7, 0}, {E1, C1, 0}, {E8, C8, 0}};
    return testCastlingLine("Queenside castling", moves, int(std::size(moves)),
                            "2kr1bnr/pppqpppp/2n5/3p1b2/3P1B2/2N5/PPPQPPPP/2KR1BNR w - -");
}

int testMakeUnmake()
{
    SearchThread& thread = scratchThread();
    int failures = 0;
    if (startThread(&thread) != 0) return 1;
    constexpr TestMove first[] = {{E2, E4, 0}, {E7, E5, 0}, {G1, F3, 0}, {G8, F6, 0}, {F3, E5, 0},
                                  {F6, E4, 0}, {E5, G6, 0}, {E4, G3, 0}, {F1, C4, 0}, {F8, C5, 0}};
    failures += playTestMoves(&thread, first, int(std::size(first)), "Make and unmake");
    // Taking back f8-c5 leaves Black to move, so h2xg3 below is a move out of turn: it is made
    // unchecked, and the check comes once it is taken back. The capture h7xg6 is then Black's
    // regular move, and the FEN shows whether the detour left anything behind.
    failures += takeBack(&thread, 1, "Make and unmake");
    failures += playOneMove(&thread, {H2, G3, 0}, "Make and unmake");
    failures += takeBack(&thread, 1, "Make and unmake");
    failures += playOneMove(&thread, {H7, G6, 0}, "Make and unmake");
    failures += expectFen(&thread, "Make and unmake", "rnbqkb1r/pppp1pp1/6p1/8/2B5/6n1/PPPP1PPP/RNBQK2R w KQkq -");

    if (startThread(&thread) != 0) return failures + 1;
    constexpr TestMove second[] = {{E2, E4, 0}, {E7, E5, 0}, {G1, F3, 0}, {G8, F6, 0}, {F3, E5, 0}, {F6, E4, 0},
                                   {E5, F3, 0}, {E4, F6, 0}, {F1, C4, 0}, {F8, C5, 0}, {D1, E2, 0}};
    failures += playTestMoves(&thread, second, int(std::size(second)), "Make and unmake");
    // Three takebacks of eleven moves leave the position after the eighth, e4-f6, with White to
    // move.
    failures += takeBack(&thread, 3, "Make and unmake");
    failures += expectFen(&thread, "Make and unmake", "rnbqkb1r/pppp1ppp/5n2/8/8/5N2/PPPP1PPP/RNBQKB1R w KQkq -");
    failures += playOneMove(&thread, {D2, D3, 0}, "Make and unmake");
    failures += takeBack(&thread, 1, "Make and unmake");
    failures += playOneMove(&thread, {D8, E7, 0}, "Make and unmake");
    // The first takeback removes the out-of-turn d8-e7, the second goes on into the line and
    // removes e4-f6. That makes it Black's turn, so d7-d6 is checked like a regular move.
    failures += takeBack(&thread, 2, "Make and unmake");
    failures += playOneMove(&thread, {D7, D6, 0}, "Make and unmake");
    return failures;
}

// ---------------------------------------------------------------- Pgn

int testPgnSetup()
{
    SearchThread& thread = scratchThread();
    int failures = 0;
    // Entries 0 and 8 are the first ones that use positionA and positionB. Rows added or removed
    // before entry 8 shift that index.
    for (const char* fen : {sanCases[0].fen, sanCases[8].fen}) failures += setUpOrReport(&thread, fen);
    return failures;
}

// Game 1 of the self-test file when it can be read, else a game of our own.
constexpr const char* ROUND_TRIP_GAME = "[Event \"Round trip\"]\n[White \"A\"]\n[Black \"B\"]\n[Result \"1-0\"]\n\n"
                                        "1. e4 e5 2. Nf3 {the main move} (2. Bc4 $1 Nf6) Nc6 3. Bb5 a6 1-0";

int testPgnReadWrite()
{
    PgnFile pgn{};
    // The struct starts zeroed and is closed on this path too, whether the open failed or the file
    // merely holds no game. A missing file is no failure here, because the built-in game takes its
    // place; a game that is present but unreadable is one.
    if (openPgnFile(&pgn, MODULE_TEST_FILE) != 0 || pgn.gameCount < 1) {
        closePgnFile(&pgn);
        return testPgnRoundTrip(ROUND_TRIP_GAME);
    }
    char* text = readPgnGameText(&pgn, 1);
    // The text is a heap copy of its own, used after the file is closed and freed below.
    closePgnFile(&pgn);
    if (text == nullptr) {
        printOut("### Game 1 of '%s' could not be read.\n", MODULE_TEST_FILE);
        return 1;
    }
    const int failures = testPgnRoundTrip(text);
    std::free(text);
    return failures;
}

// White's e4 knight stands between the queen on e2 and the king on e8, so its moves uncover a
// check. Both castlings are open, and both knights can reach g5.
const char* const positionA = "r2qkb1r/ppp2ppp/3p4/5b2/3PN3/n4N2/PPP1QPPP/R3K2R w KQkq - 0 1";
// Black has queens on b2, b4 and d4 that can all take on c3, and the knight on e7 is pinned by the
// rook on e2.
const char* const positionB = "r3k2r/n3nppp/3n2P1/8/1q1q4/2B5/1q1pRPPP/5RK1 b kq - 0 1";

}  // namespace

const ThousandsCase thousandsCases[3] = {{123, "123"}, {1234, "1,234"}, {1234567, "1,234,567"}};

const FenCase fenCases[3] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
    {"rn3rk1/pbppq1pp/1p2pb2/4N2Q/3PN3/3B4/PPP2PPP/R3K2R w KQ - 4 11",
     "rn3rk1/pbppq1pp/1p2pb2/4N2Q/3PN3/3B4/PPP2PPP/R3K2R w KQ - 4 11"},
    {"8/8/1R5p/q5pk/PR3pP1/7P/8/7K b - g3 0 1", "8/8/1R5p/q5pk/PR3pP1/7P/8/7K b - g3 0 1"},
};

// The expected texts cover how a move is told apart from others. For c3, d4 is alone on its file
// (Qdxc3), b2 shares the file with b4 but not the rank (Q2xc3), and b4 shares file and rank with
// other queens (Qb4xc3). The pinned e7 knight does not count as a rival, so d6-f5 is plain Nf5,
// while its own move to f5 gives the illegal-move text.
const SanCase sanCases[15] = {
    {positionA, D4, D5, 0, "d5"},
    {positionA, E1, G1, 0, "O-O"},
    {positionA, E1, C1, 0, "O-O-O"},
    {positionA, E4, D6, 0, "Nxd6+"},
    {positionA, E4, F6, 0, "Nf6#"},
    {positionA, F3, G5, 0, "Nfg5"},
    {positionA, E4, G5, 0, "Neg5+"},
    {positionA, B2, A3, 0, "bxa3"},
    {positionB, E7, F5, 0, "(illegal move: e7-f5)"},
    {positionB, D2, D1, BISHOP, "d1=B"},
    {positionB, B4, C3, 0, "Qb4xc3"},
    {positionB, B2, C3, 0, "Q2xc3"},
    {positionB, D4, C3, 0, "Qdxc3"},
    {positionB, D6, F5, 0, "Nf5"},
    {positionB, D6, C8, 0, "Ndc8"},
};

// Passed pawns as the pawn-structure rules give them.
const PawnStructureCase pawnStructureFenCases[2] = {
    {"8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - - 0 1", 0, bit(D3)},
    {"4k3/2p5/p2p4/P2P4/1PP3p1/7p/7P/4K3 w - - 0 1", 0, 0},
};

void reportModuleTested(const char* moduleName) { printOut("Module %s tested successfully.\n", moduleName); }

// Gives a bare board with White to move. Callers put men straight into the board array afterwards,
// so the fields derived from it are only valid after recalculatePosition.
void clearTestPosition(Position* position)
{
    *position = Position{};
    position->activeColor = WHITE;
    position->castlingRights = 0;
    position->enPassantSquare = NO_SQUARE;
    position->halfMoveClock = 0;
    position->moveNumber = 1;
}

// Makes the move without asking whether it is legal, which the out-of-turn moves of the make and
// unmake test rely on.
void playTestMove(Square from, Square to, int promotion, SearchThread* thread)
{
    playMove(thread, composeMove(from, to, promotion));
}

int testThousands(const ThousandsCase* cases, int count)
{
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        char text[THOUSANDS_TEXT_SIZE];
        formatThousands(cases[i].value, text, sizeof text);
        failures += expectText("formatThousands", text, cases[i].text);
    }
    return failures;
}

int testIo() { return testThousands(thousandsCases, int(std::size(thousandsCases))); }

int testTools() { return testGrowString() + testWrapText() + testTrim() + testPrefixCopy(); }

int testPosition()
{
    // The operands of + may be evaluated in any order. That does no harm here, because each test
    // starts the shared thread again from the initial position.
    return testCapturesAndPromotions() + testKingsideCastling() + testQueensideCastling() + testMakeUnmake();
}

int testFenRoundTrips(const FenCase* cases, int count)
{
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        Position position{};
        if (parseFen(cases[i].fen, &position) != 0) {
            printOut("### The FEN %s was refused.\n", cases[i].fen);
            ++failures;
            continue;
        }
        // The test parses into a bare Position instead of a search thread, so it has to bring the
        // derived fields up to date itself before the position is used.
        recalculatePosition(&position);
        char text[FEN_BUFFER_SIZE];
        writeFen(&position, text);
        failures += expectText("FEN round trip", text, cases[i].expected);
    }
    return failures;
}

int testFen() { return testFenRoundTrips(fenCases, int(std::size(fenCases))); }

int testHash() { return 0; }

int testSanWriting(const SanCase* cases, int count)
{
    return testEachPosition(cases, count, [](SearchThread* thread, const SanCase& c) {
        char san[SAN_TEXT_SIZE];
        moveToSan(thread, composeMove(c.from, c.to, c.promotion), san);
        return expectText("SAN", san, c.san);
    });
}

// The source text is not compared, since its layout may differ from the writer's. What must hold
// is that the written form is stable: reading it and writing it again gives the same text.
int testPgnRoundTrip(const char* gameText)
{
    // The braces matter: initGameRecord empties only SetUp and FEN and leaves the other tags as
    // they are, so these must start out zeroed.
    GameRecord read{};
    initGameRecord(&read);
    parseGameText(gameText, &read);
    char* first = gameToText(&read);
    GameRecord again{};
    initGameRecord(&again);
    parseGameText(first, &again);
    char* second = gameToText(&again);
    int failures = expectText("PGN written, read and written again", second, first);
    // Two empty games would also give equal texts, so a parser that lost every move would pass
    // without this check.
    if (read.firstMove == nullptr) {
        printOut("### The round-trip game has no moves.\n");
        ++failures;
    }
    std::free(second);
    std::free(first);
    // The records live on the stack, so their contents are freed with clearGameRecord;
    // freeGameRecord would also free the record itself.
    clearGameRecord(&again);
    clearGameRecord(&read);
    return failures;
}

int testPgn() { return testPgnReadWrite() + testSanWriting(sanCases, int(std::size(sanCases))) + testPgnSetup(); }

// In the first case the black pawn on d3 is expected as passed, because White's e3 pawn stands
// beside it and not ahead. In the second no pawn is: g4, for example, still has the white h2 pawn
// ahead on the next file.
int testPawnStructureFen(const PawnStructureCase* cases, int count)
{
    return testEachPosition(cases, count, [](SearchThread* thread, const PawnStructureCase& c) {
        EvalInfo info{};
        analysePawns(&thread->position, &info);
        const int white = expectNumber("White passed pawns", (long long)info.passedPawns[WHITE],
                                       (long long)c.passedWhite);
        return white + expectNumber("Black passed pawns", (long long)info.passedPawns[BLACK], (long long)c.passedBlack);
    });
}

namespace {

int analyseHandBuilt(Position* position, Bitboard passedWhite, Bitboard passedBlack)
{
    // Needed on every call, since the tests change single squares of the board by hand between two
    // analyses.
    recalculatePosition(position);
    EvalInfo info{};
    analysePawns(position, &info);
    return expectNumber("White passed pawns", (long long)info.passedPawns[WHITE], (long long)passedWhite) +
           expectNumber("Black passed pawns", (long long)info.passedPawns[BLACK], (long long)passedBlack);
}

void placeMen(Position* position, Piece piece, std::initializer_list<Square> squares)
{
    for (Square s : squares) position->board[s] = piece;
}

int testPawnStructure()
{
    Position position;
    int failures = 0;
    clearTestPosition(&position);
    placeMen(&position, WHITE_KING, {E1});
    placeMen(&position, WHITE_PAWN, {H2, A3, C4, E4, G4, B5, B6});
    placeMen(&position, BLACK_KING, {E8});
    placeMen(&position, BLACK_PAWN, {A4, B7});
    // Black's pawns on a4 and b7 do not cover the files from d to h, so e4, g4 and h2 are passed.
    // The c4 pawn still has b7 ahead on the next file, and moving it to c5 below changes nothing
    // in that.
    failures += analyseHandBuilt(&position, bit(E4) | bit(G4) | bit(H2), 0);

    position.board[C4] = NO_PIECE;
    position.board[C5] = WHITE_PAWN;
    failures += analyseHandBuilt(&position, bit(E4) | bit(G4) | bit(H2), 0);

    clearTestPosition(&position);
    placeMen(&position, WHITE_KING, {E1});
    placeMen(&position, WHITE_PAWN, {H2, A3, C4, E4, G4, B5, B6});
    placeMen(&position, BLACK_KING, {E8});
    placeMen(&position, BLACK_PAWN, {A4, D6, B7});
    // The added pawn on d6 stands ahead of e4 on the next file, so only g4 and h2 remain.
    failures += analyseHandBuilt(&position, bit(G4) | bit(H2), 0);

    position.board[G5] = BLACK_PAWN;
    // A black pawn on g5 blocks g4 and guards the way of h2, and is itself stopped by g4, so
    // neither side has a passed pawn left.
    failures += analyseHandBuilt(&position, 0, 0);
    return failures;
}

int testEvaluationStart()
{
    SearchThread& thread = scratchThread();
    return startThread(&thread);
}

// A probe either finds no table (the directory may hold only some) or gives
// a score of the expected kind: mate in one, mated now, or a win or loss.
bool probeGivesExpected(SearchThread* thread, const char* fen, int low, int high)
{
    // A refused FEN counts as a failed probe, but without a message.
    if (setupFromFen(thread, fen) != 0) return false;
    const int score = probeTablebase(&thread->position);
    if (score == TB_NO_SCORE || (score >= low && score <= high)) return true;
    printOut("### Tablebase probe of %s gave %d, expected %d to %d.\n", fen, score, low, high);
    return false;
}

int testTablebaseKbnk()
{
    SearchThread& thread = scratchThread();
    int failures = 0;
    // Scores are seen from the side to move: the same men give a win with White to move and a loss
    // with Black to move. Any distance to mate within 200 of the limit is accepted.
    failures += !probeGivesExpected(&thread, "B6k/8/8/8/8/8/8/K6N w - - 0 1", MATE_SCORE - 200, MATE_SCORE - 1);
    failures += !probeGivesExpected(&thread, "B6k/8/8/8/8/8/8/K6N b - - 0 1", -MATE_SCORE, -MATE_SCORE + 200);
    return failures;
}

int testTablebaseKrk()
{
    SearchThread& thread = scratchThread();
    int failures = 0;
    // Here the bounds coincide, so the score must be exact: Black is already mated, and in the
    // next position a1-a8 mates at once.
    failures += !probeGivesExpected(&thread, "R6k/8/6K1/8/8/8/8/8 b - - 0 1", -MATE_SCORE, -MATE_SCORE);
    failures += !probeGivesExpected(&thread, "7k/8/6K1/8/8/8/8/R7 w - - 0 1", MATE_SCORE - 1, MATE_SCORE - 1);
    return failures;
}

// A null run means that the module has no test function; any nonzero result, positive or negative,
// is a failure.
struct ModuleTest {
    const char* name;
    int (*run)();
};

constexpr ModuleTest moduleTests[] = {
    {"Io", testIo},
    {"Tools", testTools},
    {"Coordination", nullptr},
    {"Bitboard", nullptr},
    {"Position", testPosition},
    {"Fen", testFen},
    {"Movegeneration", nullptr},
    {"Hash", testHash},
    {"Matesearch", nullptr},
    {"Search", nullptr},
    {"Pgn", testPgn},
    {"Evaluation", testEvaluation},
    {"Xboard", nullptr},
    {"Tablebase", testTablebase},
    {"Test", testTestSuite},
};

}  // namespace

int testEvaluation()
{
    return testPawnStructureFen(pawnStructureFenCases, int(std::size(pawnStructureFenCases))) + testPawnStructure() +
           testEvaluationStart();
}

int testTablebase()
{
    // Without tables or a configured path there is nothing to probe, and the module passes.
    if (tablebasesAvailable && commandLineOptions.tablebasePath != nullptr) {
        return testTablebaseKbnk() + testTablebaseKrk();
    }
    return 0;
}

int testTestSuite()
{
    // Unlike the PGN test, which has a built-in game to fall back on, this one fails when the file
    // is missing.
    if (runTestSuite(MODULE_TEST_FILE) == 0) return 0;
    printOut("### The test file '%s' could not be opened (it belongs in the working directory).\n", MODULE_TEST_FILE);
    return -1;
}

int runModuleTests()
{
    for (const ModuleTest& module : moduleTests) {
        // The null test must come first, as it guards the call. A module without a function skips
        // the call and is reported like one that passed.
        if (module.run != nullptr && module.run() != 0) {
            printOut("### Module %s failed. ###\n", module.name);
            return -1;
        }
        reportModuleTested(module.name);
    }
    printOut("\nModuletest finished successfully.\n");
    return 0;
}
