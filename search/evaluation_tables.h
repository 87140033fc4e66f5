#ifndef CORVINA_SEARCH_EVALUATION_TABLES_H
#define CORVINA_SEARCH_EVALUATION_TABLES_H

// The evaluation's start-up tables: square masks, piece-square values, the
// king-safety curve, threat, mobility and square-weight tables. Filled once by
// initializeEvaluation, read-only afterwards. pieceSquareTable is declared
// in corvina.h, since the board reads it too.
#include "corvina.h"

// The hot evaluation functions (EVALUATION_HOT) are built twice, for
// processors with the popcnt instruction and for the plain baseline, and the
// loader picks one; inside them countSquares is one instruction.
// (Not under ThreadSanitizer: the load-time resolver would run before it is set up.)
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define EVALUATION_HOT __attribute__((target_clones("popcnt", "default")))
#else
#define EVALUATION_HOT
#endif

// [colour][square]: squares strictly ahead of the square on its file, and on
// the neighbouring files (ahead = toward the colour's promotion rank).
extern Bitboard fileAheadMask[2][64];
extern Bitboard adjacentFilesAheadMask[2][64];
extern Bitboard frontAreaMask[2][64];
extern Bitboard adjacentFilesBehindMask[2][64];
extern Bitboard squareOfPawn[2][64];
extern Bitboard besideMask[64];
extern Bitboard adjacentFilesMask[64];
extern Bitboard rookTrapSquares[64];
extern Bitboard kingPawnSources[64][2];

extern Bitboard centerFilesMask;
extern Bitboard upperHalf;
extern Bitboard lowerHalf;
extern Bitboard cornerAreas[2];
extern Bitboard spaceArea[2];
extern Bitboard outpostArea[2];
extern Bitboard advancedPawnArea[2];
// File sets of the special endgames, as squares of rank 1 standing for files.
extern Bitboard filesAC;
extern Bitboard filesFH;
extern Bitboard filesAB;
extern Bitboard filesGH;

extern int mopUpDarkCorner[64];
extern int mopUpLightCorner[64];
extern int mopUpNoBishop[64];

constexpr int KING_SAFETY_CURVE_SIZE = 100;
extern int kingSafetyCurve[KING_SAFETY_CURVE_SIZE];

extern PackedScore pinBonus[16][16];
extern PackedScore attackBonus[16][16];

extern int pawnSquareWeight[64];
extern int kingPositionWeight[64];

extern PackedScore knightMobility[9];
extern PackedScore bishopMobility[14];
extern PackedScore rookMobility[15];
extern PackedScore queenMobility[28];

void initPieceSquareTables();
void initKingSafetyCurve();

// Fills every table above (and the material table) in a fixed order.
void initializeEvaluationTables();

#endif
