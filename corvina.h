// Corvina chief header: the shared types, constants and records, and the
// board tables that several subsystems read directly.
#ifndef CORVINA_H
#define CORVINA_H

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// ===========================================================================
// Board
// ===========================================================================

using UINT64 = std::uint64_t;
using Bitboard = std::uint64_t;  // bit n = square n
using Square = int;              // a1 = 0 ... h8 = 63; -1 = no square
using Color = int;               // 0 white, 1 black
using Piece = int;               // 2 * type + colour
using Move = std::uint32_t;      // from | to << 6 | promotion << 12 | score << 16
using PackedMove = std::uint16_t;
using PackedScore = std::int32_t;  // endgame * 65536 + opening

constexpr Color WHITE = 0;
constexpr Color BLACK = 1;
constexpr Square NO_SQUARE = -1;

// Piece codes: code & 0xE is the type, code & 1 the colour.
constexpr Piece NO_PIECE = 0;
constexpr Piece KING = 4;
constexpr Piece ROOK = 6;
constexpr Piece KNIGHT = 8;
constexpr Piece BISHOP = 10;
constexpr Piece PAWN = 12;
constexpr Piece QUEEN = 14;
constexpr Piece WHITE_KING = 4, BLACK_KING = 5;
constexpr Piece WHITE_ROOK = 6, BLACK_ROOK = 7;
constexpr Piece WHITE_KNIGHT = 8, BLACK_KNIGHT = 9;
constexpr Piece WHITE_BISHOP = 10, BLACK_BISHOP = 11;
constexpr Piece WHITE_PAWN = 12, BLACK_PAWN = 13;
constexpr Piece WHITE_QUEEN = 14, BLACK_QUEEN = 15;

constexpr inline int pieceType(Piece p) { return p & 0xE; }
constexpr inline Color pieceColor(Piece p) { return p & 1; }

// Square names.
// clang-format off
enum SquareName : int {
    A1, B1, C1, D1, E1, F1, G1, H1,
    A2, B2, C2, D2, E2, F2, G2, H2,
    A3, B3, C3, D3, E3, F3, G3, H3,
    A4, B4, C4, D4, E4, F4, G4, H4,
    A5, B5, C5, D5, E5, F5, G5, H5,
    A6, B6, C6, D6, E6, F6, G6, H6,
    A7, B7, C7, D7, E7, F7, G7, H7,
    A8, B8, C8, D8, E8, F8, G8, H8
};
// clang-format on

constexpr inline int fileOf(Square s) { return s & 7; }
constexpr inline int rankOf(Square s) { return s >> 3; }
constexpr inline Square makeSquare(int file, int rank) { return file + 8 * rank; }

// Castling-right bits.
constexpr int WHITE_SHORT = 1;  // K
constexpr int WHITE_LONG = 2;   // Q
constexpr int BLACK_SHORT = 4;  // k
constexpr int BLACK_LONG = 8;   // q

// Moves. NO_MOVE reads as a1-b4, which no piece can make; a null move has from = to.
constexpr Move NO_MOVE = 1600;
constexpr Move NULL_MOVE = 0;

constexpr inline Move composeMove(Square from, Square to, int promotion)
{
    return Move(from) | Move(to) << 6 | Move(promotion) << 12;
}
constexpr inline Move composeSimpleMove(Square from, Square to) { return Move(from) | Move(to) << 6; }
constexpr inline Move composeScoredMove(Square from, Square to, int promotion, int score)
{
    return Move(std::uint16_t(score)) << 16 | Move(promotion) << 12 | Move(to) << 6 | Move(from);
}
constexpr inline Square getFrom(Move m) { return Square(m & 0x3F); }
constexpr inline Square getTo(Move m) { return Square((m >> 6) & 0x3F); }
constexpr inline int getPromotion(Move m) { return int((m >> 12) & 0xF); }
constexpr inline int getMoveScore(Move m) { return int(std::int16_t(std::uint16_t(m >> 16))); }
constexpr inline void setMoveScore(Move* m, int score) { *m = (*m & 0xFFFFu) | Move(std::uint16_t(score)) << 16; }
constexpr inline PackedMove toPackedMove(Move m) { return PackedMove(m & 0xFFFF); }
constexpr inline bool isSameMove(Move a, Move b) { return ((a ^ b) & 0xFFFF) == 0; }
constexpr inline bool isNullMove(Move m) { return getFrom(m) == getTo(m); }
constexpr inline Color getOpponent(Color c) { return 1 - c; }

// Packed scores: one integer endgame * 65536 + opening, added as one integer.
constexpr inline PackedScore packScore(int opening, int endgame)
{
    return PackedScore(std::uint32_t(endgame) * 65536u + std::uint32_t(opening));
}
constexpr inline int openingValue(PackedScore s) { return int(std::int16_t(std::uint16_t(std::uint32_t(s) & 0xFFFF))); }
constexpr inline int endgameValue(PackedScore s) { return (s + 32768) >> 16; }

constexpr int MATE_SCORE = 30000;
constexpr int TB_NO_SCORE = 32768;
constexpr int TB_NO_EP = 127;

// The board record. Plain data, copied whole by assignment.
struct Position {
    int board[64];                // piece code per square, 0 empty
    int activeColor;              // side to move
    std::uint8_t castlingRights;  // K 1, Q 2, k 4, q 8
    int enPassantSquare;          // -1 when none
    int moveNumber;
    int halfMoveClock;
    Bitboard allPieces;
    Bitboard colorPieces[2];
    Bitboard pieceBitboards[16];  // entries 0-3 stay empty
    int kingSquare[2];
    int pieceCount[2];  // men, king and pawns included
    int pawnCount[2];
    std::uint32_t materialCounts;  // 4-bit counts: Q 0, R 4, N 8, B 12; black +16
    int phaseWeight;
    int gamePhase;         // 0 full material .. 256 bare
    PackedScore pstScore;  // white sum minus black sum
    UINT64 hashValue;
    UINT64 pawnHashValue;
};

// Distance tables, [a][b] (filled by initializeDistanceTables, board/bitboard.h).
extern int fileDistance[64][64];
extern int rankDistance[64][64];
extern int squareDistance[64][64];
extern int taxiDistance[64][64];
extern int colorCastlingRights[2];  // {3, 12}

constexpr Bitboard fileMask[8] = {0x0101010101010101ULL, 0x0202020202020202ULL, 0x0404040404040404ULL,
                                  0x0808080808080808ULL, 0x1010101010101010ULL, 0x2020202020202020ULL,
                                  0x4040404040404040ULL, 0x8080808080808080ULL};
constexpr Bitboard rankMask[8] = {0xFFULL,         0xFF00ULL,         0xFF0000ULL,         0xFF000000ULL,
                                  0xFF00000000ULL, 0xFF0000000000ULL, 0xFF000000000000ULL, 0xFF00000000000000ULL};

constexpr Bitboard darkSquares = 0xAA55AA55AA55AA55ULL;
constexpr Bitboard lightSquares = 0x55AA55AA55AA55AAULL;
constexpr Bitboard notFileA = 0xFEFEFEFEFEFEFEFEULL;
constexpr Bitboard notFileH = 0x7F7F7F7F7F7F7F7FULL;
constexpr Bitboard borderSquares = 0xFF818181818181FFULL;
constexpr Bitboard seventhRank[2] = {0x00FF000000000000ULL, 0x000000000000FF00ULL};

struct SquareList {
    std::int32_t count;
    std::uint8_t squares[16];
};

struct RookMagic {
    Bitboard mask;
    UINT64 magic;
    Bitboard attacks[4096];
};

struct BishopMagic {
    Bitboard mask;
    UINT64 magic;
    Bitboard attacks[512];
};

// What the slider lookups read: the same magic index, but into a byte per
// entry that numbers the square's distinct attack sets (at most 145, with the
// empty set of the unused entries), so the hot part of the tables is 300 KB
// instead of 2.3 MB.
struct SliderLookup {
    Bitboard mask;
    UINT64 magic;
    const std::uint8_t* setNumber;
    const Bitboard* sets;
};

// Tables of initializeBitboard.
extern Bitboard squareBit[64];
extern Bitboard squareClearBit[64];
extern std::int8_t highestBit16[65536];
extern std::int8_t lowestBit16[65536];
extern std::uint8_t bitCount16[65536];
extern std::uint8_t fileSet16[65536];
extern Bitboard squaresWithinTaxiDistance[15][64];
extern Bitboard squaresWithinDistance[8][64];
extern Bitboard fileRangeMask[8][8];
extern Bitboard pieceAttacks[16][64];
extern Bitboard filesEast[64];
extern Bitboard filesWest[64];
extern Bitboard ranksBehind[2][64];
extern Bitboard ranksAhead[2][64];
extern SquareList bitListTable[4][65536];
extern Bitboard squaresBetween[64][64];
extern Bitboard squaresBehind[64][64];
extern Bitboard castlingTargets[2][16][256];
extern RookMagic rookAttackTable[64];
extern BishopMagic bishopAttackTable[64];
extern SliderLookup rookLookup[64];
extern SliderLookup bishopLookup[64];

// Tables of initializePosition.
extern std::uint8_t castlingMask[64];
extern int castlingRookFrom[64];
extern int pieceValue[16];
extern int materialCountIncrement[16];
extern int phaseWeightOf[16];
constexpr int PHASE_TABLE_SIZE = 89;
extern int phaseTable[PHASE_TABLE_SIZE];
extern int materialIndexTable[65536];

// Zobrist keys [piece code][square]; row 0 also keys the castling rights
// (entries 0-15) and the en-passant square (16-23, 40-47); rows 1-3 are free.
// Fixed values made at compile time by a splitmix64 sequence with a fixed seed.
using ZobristTable = std::array<std::array<UINT64, 64>, 16>;
constexpr ZobristTable buildZobristKeys()
{
    ZobristTable keys{};
    UINT64 state = 0x436F7276696E6121ULL;
    for (auto& row : keys)
        for (auto& key : row) {
            state += 0x9E3779B97F4A7C15ULL;
            UINT64 z = state;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
            key = z ^ (z >> 31);
        }
    return keys;
}
inline constexpr ZobristTable zobristKeys = buildZobristKeys();

// ===========================================================================
// Search records
// ===========================================================================

constexpr int MAX_THREADS = 4;
// The deepest ply of the searches: a node there returns its static
// evaluation, so moves are made at plies 0 .. MAX_SEARCH_PLY - 1 only.
constexpr int MAX_SEARCH_PLY = 64;
constexpr int PV_MAX = 66;
static_assert(MAX_SEARCH_PLY < PV_MAX, "the deepest node writes a PlyRecord of its own");
constexpr int KEY_HISTORY_SIZE = 166;
constexpr int KEY_HISTORY_ROOT = 100;  // keyHistory index of the position at ply 0
constexpr int HISTORY_SIZE = 49152;

struct HistoryTable {
    std::uint16_t counters[HISTORY_SIZE];
};

struct PlyRecord {
    std::uint32_t killers[4];
    int moveMade;
    std::uint8_t givesCheck;
    int capturedPiece;
    int restorePiece;
    int rookTargetPiece;
    int enPassantBefore;
    int restoreSquare;
    int rookTargetSquare;
    int kingSquareBefore;
    std::uint8_t castlingBefore;
    int halfMoveClockBefore;
    Bitboard allPiecesBefore;
    Bitboard colorPiecesBefore[2];
    UINT64 hashValueBefore;
    UINT64 pawnHashValueBefore;
    PackedScore pstScoreBefore;
    int staticEval;
    std::uint8_t staticEvalValid;
};

struct PVLine {
    PackedMove moves[PV_MAX];
    int length;
};

// One transposition-table entry: the key XOR the data word, then the data
// word. Each word is read and written whole (relaxed), so a torn entry written
// by two threads at once fails the key test instead of giving a wrong hit.
struct HashEntry {
    std::atomic<UINT64> keyCheck;
    std::atomic<UINT64> data;
};

// The shared table of buckets of four entries (2^sizeBits + 3 entries).
// A count that every search thread bumps: one cache line per thread (the
// thread's tableCountShard), so that no thread waits for another's
// increment; load is the sum, store sets the total.
struct alignas(64) CountShard {
    std::atomic<UINT64> value;
};
struct ShardedCount {
    CountShard shards[MAX_THREADS];
    UINT64 load(std::memory_order order = std::memory_order_relaxed) const
    {
        UINT64 sum = 0;
        for (const CountShard& shard : shards) sum += shard.value.load(order);
        return sum;
    }
    void store(UINT64 total, std::memory_order order = std::memory_order_relaxed)
    {
        for (CountShard& shard : shards) shard.value.store(0, order);
        shards[0].value.store(total, order);
    }
};

struct TranspositionTable {
    HashEntry* entries;
    UINT64 allocatedEntries;
    // Bumped by every thread: cache lines of their own, away from the fields
    // that every probe reads.
    alignas(64) ShardedCount usedEntries;
    alignas(64) UINT64 indexMask;
    std::uint32_t sizeBits;
    std::atomic<std::uint8_t> generation;
};

// The small table (2^14 entries) a thread's record points at until a search
// hands it the main one: set from FEN or reset. Held by board/fen.cpp, its
// first user; the search's table module allocates it at start-up.
extern TranspositionTable auxTranspositionTable;

struct SearchThread;
struct PawnHashTable;
struct KingShelterCache;
struct EvaluationCache;
using SearchEventHandler = void (*)(int event, SearchThread* thread);

constexpr int THREAD_RUNNING = 0;
constexpr int THREAD_STOPPING = 1;
constexpr int THREAD_FINISHED = 3;

// Fields polled by other threads (state, terminate, ponder, nodeCount, bestMove)
// are plain so that the record stays copyable; access them through
// std::atomic_ref with relaxed order. Records start on their own cache line:
// in the thread array, one thread's flags, read at every node, would otherwise
// share a line with the next thread's ply, written at every node.
struct alignas(64) SearchThread {
    int ply;
    int iterationDepth;
    int selDepth;
    int rootMoveCount;
    int currentMoveNumber;
    int currentMove;
    int bestMove;
    Position position;
    Position rootPosition;
    PlyRecord plyRecords[PV_MAX];
    PVLine pv;
    int pvScore;
    TranspositionTable* transpositionTable;
    PawnHashTable* pawnHashTable;
    KingShelterCache* kingShelterCache;
    EvaluationCache* evaluationCache;
    alignas(8) UINT64 keyHistory[KEY_HISTORY_SIZE];
    alignas(8) UINT64 nodeCount;
    // Own node count at which the thread next compares the node total of the
    // search with its node limit (never, when the search has none).
    UINT64 nodeCheckAt;
    HistoryTable* historyTable;
    HistoryTable* historyTried;
    HistoryTable* historySuccess;
    std::int64_t startTime;
    std::int64_t targetTime;
    std::int64_t maximumTime;
    std::int64_t lastPollTime;
    std::int64_t startCpuTime;
    std::int64_t endCpuTime;
    std::int64_t tablebaseHits;
    SearchEventHandler eventHandler;
    int state;
    int drawScore[2];
    std::uint8_t easyMove;
    std::uint8_t bestMoveChanged;
    std::uint8_t terminate;
    std::uint8_t ponder;
    std::uint8_t targetReachedWhilePondering;
    std::uint8_t scoreDropping;
    int lastIterationScore;
    int previousSearchScore;
    std::int64_t pvLinesSent;
    int threadIndex;
};

// ===========================================================================
// Move picker
// ===========================================================================

// Capacities of a picker: a list holds at most MAX_PICKER_MOVES moves (moves
// beyond that in some freak position are dropped, lowest scores first), and
// one kept target set per man of the side to move (at most 16 after set-up).
constexpr int MAX_PICKER_MOVES = 250;
constexpr int MAX_ATTACK_SETS = 16;

struct AttackSet {
    Square square;
    Bitboard targets;
};

// The staged move list of one node; also a plain move list (moves, count).
struct MovePicker {
    Position* position;
    PlyRecord* plyRecord;  // killers; null for mate pickers and plain lists
    Move hashMove;
    Move moves[MAX_PICKER_MOVES];  // score << 16 | PackedMove, highest first
    Move deferredMoves[MAX_PICKER_MOVES];
    bool killerTaken[4];
    AttackSet attackSets[MAX_ATTACK_SETS];
    int count;
    int deferredCount;
    int nextIndex;
    int stage;  // index into stageProgram
    int attackSetCount;
    HistoryTable* historyTable;  // null for plain lists
};

// Stage codes of the picker's programs (board/move_picker.h).
enum PickerStage : int {
    STAGE_HASH_MOVE = 0,
    STAGE_END = 1,
    STAGE_CAPTURES = 2,
    STAGE_CAPTURES_ONLY = 3,
    STAGE_KILLERS = 4,
    STAGE_QUIETS = 5,
    STAGE_DEFERRED = 6,
    STAGE_EVASIONS = 7,
    STAGE_CHECKS = 8,
    STAGE_QUIET_CHECKS = 9
};

// SearchRequest (search records) follows, since it holds MovePickers by value.

enum SearchMode : int { SEARCH_NORMAL = 0, SEARCH_WITH_SOLUTIONS = 1, SEARCH_MATE = 2, SEARCH_MATE_PROBLEM = 3 };

enum SearchEvent : int { SEARCH_FINISHED = 1, PV_REFRESH = 2, NEW_PV = 3, ROOT_MOVE = 4, SEARCH_STATUS = 5 };

// What one search is asked to do. result and totalNodes are stored by the
// finishing threads; read them through std::atomic_ref (relaxed).
struct SearchRequest {
    int mode;              // SearchMode
    SearchThread* thread;  // master record copied into every search thread
    int mateIn;
    MovePicker solutions;  // plain list (SEARCH_WITH_SOLUTIONS)
    MovePicker found;      // plain list (mate modes)
    int mateComplete;      // mate modes: every iteration ran to its end (no stop, no time limit)
    int result;
    alignas(8) UINT64 totalNodes;
    int depthLimit;    // last iteration to search; 0 = up to 64
    UINT64 nodeLimit;  // nodes of all threads after which the search stops; 0 = none
};

// ===========================================================================
// Evaluation (owned by the evaluation developer)
// ===========================================================================

// The board keeps pstScore incrementally from it (board/position.cpp holds
// it); initializeEvaluation fills it from the piece-value options.
extern PackedScore pieceSquareTable[16][64];

// Scratch record of one evaluation; the caller provides it. Afterwards only
// kingDangerPenalty is read (by the quiescence search).
struct KingShelterCache;
// The slots of EvalInfo::attackMaps: a colour's map is its slot plus the colour.
enum AttackMapSlot : int {
    ATTACKS_ALL = 0,         // every attack of the colour (the queens' joined last)
    ATTACKS_DISCOVERED = 2,  // its sliders that aim at the enemy king through one man of their own
    ATTACKS_KNIGHT = 4,
    ATTACKS_BISHOP = 6,
    ATTACKS_ROOK = 8,
    ATTACKS_QUEEN = 10,
    ATTACK_MAP_SLOTS = 12,
};
struct EvalInfo {
    Bitboard pawnFrontSpan[2];
    Bitboard pawnRearSpan[2];
    Bitboard pawnAttackReach[2];
    Bitboard pawnAttacks[2];
    Bitboard doubledPawns[2];
    Bitboard passedPawns[2];
    Bitboard candidatePawns[2];
    Bitboard fixedPawns[2];
    std::uint8_t pawnChances[2];
    Bitboard weakPawns[2];
    Bitboard pawnBarrier[2];
    Bitboard mobilityArea[2];
    Bitboard undefendedPieces[2];
    Bitboard holes[2];
    Bitboard kingZone[2];
    Bitboard attackMaps[ATTACK_MAP_SLOTS];  // [slot + colour], see AttackMapSlot
    Bitboard connectedPawns[2];
    std::int32_t kingAttackUnits[2];  // attackers * 65536 + weights
    std::int32_t kingRingAttacks[2];
    std::int32_t threatCount[2];
    std::int32_t advancedPieceCount[2];
    std::int32_t pawnsOnLight[2];
    std::int32_t pawnsOnDark[2];
    std::uint8_t kingAttackEnabled[2];
    KingShelterCache* kingShelterCache;
    PackedScore score;
    std::int32_t kingDangerPenalty[2];
};

// The system's large memory pages: the big, randomly read tables are aligned
// to them and asked to sit on them (where the system has them).
constexpr std::size_t LARGE_PAGE_SIZE = std::size_t(1) << 21;

// Per-thread cache of everything that depends on the pawns alone; key 0 = empty.
constexpr int PAWN_HASH_SIZE = 65536;
struct PawnHashEntry {
    UINT64 key;
    Bitboard pawnAttacks[2];
    Bitboard passedPawns[2];
    Bitboard holes[2];
    Bitboard pawnAttackReach[2];
    std::uint8_t pawnChances[2];
    PackedScore score;
    std::int32_t pawnsOnLight[2];
    std::int32_t pawnsOnDark[2];
};
struct PawnHashTable {
    PawnHashEntry entries[PAWN_HASH_SIZE];
};

// Per-thread cache of king-shelter values; key 0 = empty.
constexpr int KING_SHELTER_SIZE = 524288;
struct KingShelterEntry {
    UINT64 key;
    std::int32_t value;
};
struct KingShelterCache {
    KingShelterEntry entries[KING_SHELTER_SIZE];
};

// Per-thread cache of whole evaluations by the position's hash key (the
// search evaluates the same positions again and again); key 0 = empty.
// Small on purpose: 128 KB stay in the core's own cache, and a quick miss
// costs less than the hits a larger table adds.
constexpr int EVALUATION_CACHE_SIZE = 8192;
// 16 bytes; an evaluation whose penalties do not fit is not kept.
struct EvaluationCacheEntry {
    UINT64 key;
    std::int32_t score;
    std::int16_t kingDangerPenalty[2];
};
struct EvaluationCache {
    EvaluationCacheEntry entries[EVALUATION_CACHE_SIZE];
};

// Fields that one thread writes and another polls stay plain in the records
// (so that a master record can be copied into a slot) and are always accessed
// through these relaxed atomic views.
template <typename T> inline T loadRelaxed(T& field)
{
    return std::atomic_ref<T>(field).load(std::memory_order_relaxed);
}
template <typename T, typename V> inline void storeRelaxed(T& field, V value)
{
    std::atomic_ref<T>(field).store(T(value), std::memory_order_relaxed);
}

// ===========================================================================
// Program-wide settings: set by the command line and the options, read by
// every layer
// ===========================================================================

// The flags and file names of the command line; filled once by
// parseCommandLine before anything else runs, read-only after. The texts
// point at the program's argument strings.
struct CommandLineOptions {
    std::uint8_t moduleTest;    // "-m": run the module self-tests
    std::uint8_t uciMode;       // standard output is the UCI channel (cleared by "-m", "-t")
    std::uint8_t evalOnly;      // "-d": the test suite evaluates instead of searching
    const char* testFile;       // "-t": PGN file of test positions
    const char* bookFile;       // "-b": PGN file for the book build
    const char* tablebasePath;  // "-e": tablebase directory list
};

inline CommandLineOptions commandLineOptions = {0, 1, 0, nullptr, nullptr, nullptr};

// The built-in values of the option variables below: each variable starts
// at its own, and the answer to "uci" announces it as the option's default.
constexpr int DEFAULT_VALUE_PAWN_OPENING = 88;
constexpr int DEFAULT_VALUE_PAWN_ENDGAME = 112;
constexpr int DEFAULT_VALUE_KNIGHT_OPENING = 321;
constexpr int DEFAULT_VALUE_KNIGHT_ENDGAME = 352;
constexpr int DEFAULT_VALUE_BISHOP_OPENING = 334;
constexpr int DEFAULT_VALUE_BISHOP_ENDGAME = 352;
constexpr int DEFAULT_VALUE_ROOK_OPENING = 528;
constexpr int DEFAULT_VALUE_ROOK_ENDGAME = 560;
constexpr int DEFAULT_VALUE_QUEEN_OPENING = 1086;
constexpr int DEFAULT_VALUE_QUEEN_ENDGAME = 1120;
constexpr int DEFAULT_VALUE_BISHOP_PAIR_OPENING = 52;
constexpr int DEFAULT_VALUE_BISHOP_PAIR_ENDGAME = 67;
constexpr int DEFAULT_THREAT_LIMIT = 20;

// Piece-value option variables; the start-up tables of board/ and search/
// read them once, except valuePawnEndgame, which the search reads at every
// use like the three below.
inline int valuePawnOpening = DEFAULT_VALUE_PAWN_OPENING;
inline int valuePawnEndgame = DEFAULT_VALUE_PAWN_ENDGAME;
inline int valueKnightOpening = DEFAULT_VALUE_KNIGHT_OPENING;
inline int valueKnightEndgame = DEFAULT_VALUE_KNIGHT_ENDGAME;
inline int valueBishopOpening = DEFAULT_VALUE_BISHOP_OPENING;
inline int valueBishopEndgame = DEFAULT_VALUE_BISHOP_ENDGAME;
inline int valueRookOpening = DEFAULT_VALUE_ROOK_OPENING;
inline int valueRookEndgame = DEFAULT_VALUE_ROOK_ENDGAME;
inline int valueQueenOpening = DEFAULT_VALUE_QUEEN_OPENING;
inline int valueQueenEndgame = DEFAULT_VALUE_QUEEN_ENDGAME;
// Read by the search at every use, while "setoption" may change them: both
// sides go through loadRelaxed and storeRelaxed.
inline int valueBishopPairOpening = DEFAULT_VALUE_BISHOP_PAIR_OPENING;
inline int valueBishopPairEndgame = DEFAULT_VALUE_BISHOP_PAIR_ENDGAME;
inline int threatLimit = DEFAULT_THREAT_LIMIT;

// ===========================================================================
// Front end (owned by the front-end developers)
// ===========================================================================

// One side's clock as the last "go" gave it; all times in milliseconds.
struct ClockRecord {
    int movesToGoTarget;   // 0 without "movestogo", else movestogo + full-move number - 1
    int increment;         // "winc"/"binc"; the move time in fixed-time mode
    int moveNumberMinus1;  // full-move number at "go" minus 1
    int timeLeft;          // "wtime"/"btime"; -1 in fixed-time mode ("movetime")
};

constexpr int TIME_MODE_UNLIMITED = 2;
constexpr int TIME_MODE_CLOCK = 4;

// One move of a game's tree, with the position before it.
struct MoveNode {
    std::int32_t from;  // -1 in a node not yet filled
    std::int32_t to;
    std::int32_t promotion;  // even (white) piece code, 0 for none
    Position position;       // before this move
    MoveNode* parent;        // not owned
    MoveNode* next;          // owned: the following move of the same line
    MoveNode* variation;     // owned: the next alternative to this move
    char* comment;           // owned heap text or null
    char* nag;               // owned heap text or null
};

constexpr int GAME_TAG_SIZE = 256;

// A game: its PGN tags, its movetext and its tree of moves.
struct GameRecord {
    char Event[GAME_TAG_SIZE];
    char Site[GAME_TAG_SIZE];
    char Date[GAME_TAG_SIZE];
    char Round[GAME_TAG_SIZE];
    char White[GAME_TAG_SIZE];
    char Black[GAME_TAG_SIZE];
    char Result[GAME_TAG_SIZE];
    char SetUp[GAME_TAG_SIZE];
    char FEN[GAME_TAG_SIZE];
    char WhiteTitle[GAME_TAG_SIZE];
    char BlackTitle[GAME_TAG_SIZE];
    char WhiteElo[GAME_TAG_SIZE];
    char BlackElo[GAME_TAG_SIZE];
    char ECO[GAME_TAG_SIZE];
    char NIC[GAME_TAG_SIZE];
    char TimeControl[GAME_TAG_SIZE];
    char Termination[GAME_TAG_SIZE];
    char* movetext;       // owned heap text or null
    MoveNode* firstMove;  // owned; null for a game without moves
    MoveNode* lastMove;   // last node of the main line, kept by appendGameMove
};

#endif
