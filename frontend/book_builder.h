#ifndef CORVINA_FRONTEND_BOOK_BUILDER_H
#define CORVINA_FRONTEND_BOOK_BUILDER_H

// The opening-book builder: the positions of the first plies of a PGN
// database, with the moves played in them and how those games ended, written
// as two files of 16-byte little-endian records.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "corvina.h"

constexpr int BOOK_INDEX_BUCKETS = 10007;
constexpr int BOOK_PLIES = 50;
constexpr int BOOK_RECORD_SIZE = 16;
// Offsets are signed 32-bit byte positions of 16-byte records.
constexpr std::int32_t BOOK_MAX_RECORDS = std::int32_t(1) << 27;
constexpr std::int32_t BOOK_NO_RECORD = -1;

// The two files are named after the PGN file: "games.pgn" (or "games")
// gives "games.book.index" and "games.book.moves". They are written under
// temporary names beside them (the name and a unique suffix) and take their
// names only when the whole build succeeded.
inline constexpr const char* BOOK_INDEX_SUFFIX = ".book.index";
inline constexpr const char* BOOK_MOVES_SUFFIX = ".book.moves";
constexpr std::size_t BOOK_FILE_NAME_SIZE = 4096;

struct BookIndexRecord {
    UINT64 key;              // hashValue of the position; 0 in an empty bucket
    std::int32_t next;       // next record of the bucket chain
    std::int32_t firstMove;  // first move record of the position
};

struct BookMoveRecord {
    PackedMove move;
    std::uint16_t count;  // games with this move, saturating at 65535
    std::int16_t score;   // won minus lost by the mover, saturating
    std::int32_t next;    // next move record of the same position
};

// Game results of the "Result" tag.
constexpr int BOOK_NO_RESULT = 0;
constexpr int BOOK_WHITE_WINS = 1;
constexpr int BOOK_DRAW = 2;
constexpr int BOOK_BLACK_WINS = 3;

// Where a position's records are, so that a lookup need not walk the bucket
// chains in the file, which grow with the book: the build stays linear in
// the size of the database.
struct BookPositionSlot {
    UINT64 key;
    std::int32_t index;      // its index record; BOOK_NO_RECORD in a free slot
    std::int32_t firstMove;  // the first and the last record of its move chain
    std::int32_t lastMove;
};

struct BookBuilder {
    FILE* indexFile;
    FILE* moveFile;
    std::int32_t indexRecordCount;
    std::int32_t moveRecordCount;
    bool failed;  // a read or write went wrong: the build stops
    char indexFileName[BOOK_FILE_NAME_SIZE];
    char moveFileName[BOOK_FILE_NAME_SIZE];
    // The files being written (empty when none); they are removed on every
    // failure, also when an illegal move or a stopping signal ends the
    // program.
    char indexTempName[BOOK_FILE_NAME_SIZE];
    char moveTempName[BOOK_FILE_NAME_SIZE];
    // Without memory for them (null) the chains in the files are walked.
    BookPositionSlot* positions;
    std::size_t positionCapacity;  // a power of two
    std::size_t positionCount;
    std::int32_t bucketTail[BOOK_INDEX_BUCKETS];  // last record of each chain, or none
};

extern BookBuilder bookBuilder;

// The two output names for a PGN file name; false when they do not fit.
bool makeBookFileNames(const char* pgnFileName, char* indexName, char* moveName, std::size_t size);

// Creates the temporary files of the two book files named after the PGN
// file. 0, or -1 with a "###" message and nothing created when the PGN file
// is not a readable regular file, or an output name is taken by something
// else than a regular file (or by the PGN file itself), or a temporary file
// cannot be created.
int openBook(BookBuilder* builder, const char* pgnFileName);
// The empty index: 10007 empty buckets. 0, or -1 after a write failure.
int initBook(BookBuilder* builder);
// Adds every game of the file. 0, or -1 when the file cannot be opened or a
// book file operation failed.
int buildBook(BookBuilder* builder, const char* pgnFileName, int plyLimit);
// Closes both files and frees the position table. After a build without
// failure the temporary files replace the book files; otherwise they are
// removed and files of the book names are left as they were. 0, or -1 (with
// a message) when the build, a close or a rename failed.
int closeBook(BookBuilder* builder);

int bookResultCode(const char* result);
// 0 when the game was added or skipped; -1 after a file failure.
int addBookGame(BookBuilder* builder, const GameRecord* game, int plyLimit);
int addBookMove(BookBuilder* builder, const Position* position, Move move, int result);
void countBookResult(BookMoveRecord* record, Color side, int result);
std::int32_t findBookPosition(BookBuilder* builder, UINT64 key);
std::int32_t findBookMove(BookBuilder* builder, UINT64 key, PackedMove move);
void appendBookMove(BookBuilder* builder, UINT64 key, const BookMoveRecord* record);
void insertBookIndex(BookBuilder* builder, const BookIndexRecord* record);

// One 16-byte record at a byte offset; false (and the builder marked failed,
// with a message) when the seek, read or write fails.
bool readBookIndexRecord(BookBuilder* builder, std::int32_t offset, BookIndexRecord* record);
bool writeBookIndexRecord(BookBuilder* builder, std::int32_t offset, const BookIndexRecord* record);
bool readBookMoveRecord(BookBuilder* builder, std::int32_t offset, BookMoveRecord* record);
bool writeBookMoveRecord(BookBuilder* builder, std::int32_t offset, const BookMoveRecord* record);

// The 16 bytes of a record as the files hold them.
void encodeBookIndexRecord(const BookIndexRecord* record, std::uint8_t* bytes);
void decodeBookIndexRecord(const std::uint8_t* bytes, BookIndexRecord* record);
void encodeBookMoveRecord(const BookMoveRecord* record, std::uint8_t* bytes);
void decodeBookMoveRecord(const std::uint8_t* bytes, BookMoveRecord* record);

#endif
