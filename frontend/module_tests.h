#ifndef CORVINA_FRONTEND_MODULE_TESTS_H
#define CORVINA_FRONTEND_MODULE_TESTS_H

// The "-m" self-tests: every module with a test runs it, in a fixed order;
// the "Test" module solves the positions of "moduletest.pgn" in the working
// directory. A test compares its results with the values they must have and
// names what differs.

#include "corvina.h"

inline constexpr const char* MODULE_TEST_FILE = "moduletest.pgn";

// 0 when every module passed; -1 at the first failure, which is reported
// with the module's name.
int runModuleTests();
void reportModuleTested(const char* moduleName);

// The module tests, 0 for success.
int testIo();
int testTools();
int testPosition();
int testFen();
int testHash();
int testPgn();
int testEvaluation();
int testTablebase();
int testTestSuite();

// The tables behind the tests, so that a test can be run on other values.
struct ThousandsCase {
    UINT64 value;
    const char* text;
};
struct FenCase {
    const char* fen;       // read
    const char* expected;  // written back
};
struct SanCase {
    const char* fen;
    Square from;
    Square to;
    int promotion;
    const char* san;
};
struct PawnStructureCase {
    const char* fen;
    Bitboard passedWhite;
    Bitboard passedBlack;
};

int testThousands(const ThousandsCase* cases, int count);
int testFenRoundTrips(const FenCase* cases, int count);
int testSanWriting(const SanCase* cases, int count);
int testPawnStructureFen(const PawnStructureCase* cases, int count);
// Reads game 1 of the text, writes it, reads that and writes it again: the
// two texts must agree.
int testPgnRoundTrip(const char* gameText);

extern const ThousandsCase thousandsCases[3];
extern const FenCase fenCases[3];
extern const SanCase sanCases[15];
extern const PawnStructureCase pawnStructureFenCases[2];

// Empties a position: no men, White to move, no rights, move number 1.
void clearTestPosition(Position* position);
void playTestMove(Square from, Square to, int promotion, SearchThread* thread);

#endif
