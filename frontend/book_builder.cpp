/*
 * Builds an opening book from a PGN database as two files of fixed-size records. An index record
 * maps a position's hash key to its first move record, and the move records of one position form a
 * chain through their next offsets. The calls run in the order openBook, initBook, buildBook,
 * closeBook: the records go to temporary files, which take their final names only when closeBook
 * finds that nothing failed. A hash table in memory mirrors the index to spare chain walks; while
 * it is null, the same lookups read the files instead. The builder's failed flag stays set after
 * an error and stops further record transfers.
 */
#include "frontend/book_builder.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "board/fen.h"
#include "board/file_tools.h"
#include "board/output.h"
#include "board/position.h"
#include "frontend/game_record.h"
#include "frontend/pgn.h"
#include "frontend/temp_file_signals.h"

BookBuilder bookBuilder{};

static_assert(BOOK_FILE_NAME_SIZE <= GUARDED_PATH_SIZE, "a temporary name always fits the signal guard");

namespace {

// Fixes the byte order of the files whatever the machine's own order is: the value 0x1234 with
// length 2 is stored as 34 12.
void putLittleEndian(std::uint8_t* bytes, UINT64 value, int length)
{
    for (int i = 0; i < length; ++i) bytes[i] = std::uint8_t(value >> (8 * i));
}

// Starts at the highest byte, so that each shift makes room for the next lower one: the bytes 34
// 12 give 0x1234 again. The result is unsigned, and callers cast it down to recover a sign.
UINT64 getLittleEndian(const std::uint8_t* bytes, int length)
{
    UINT64 value = 0;
    for (int i = length - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

// Only the first failure is printed, since the later ones are mostly its consequences. The flag is
// not cleared until the next openBook succeeds.
void markFailed(BookBuilder* builder, const char* fileName, const char* what)
{
    if (!builder->failed) printOut("### Book file '%s' could not be %s. ###\n", fileName, what);
    builder->failed = true;
}

// Reads or writes the bytes of one record at offset; a failure fails the build.
bool transferRecord(BookBuilder* builder, FILE* file, const char* name, std::int32_t offset, std::uint8_t* bytes,
                    bool writing)
{
    // After a failure no record is read or written, so callers may carry on for a few steps
    // without touching the files.
    if (builder->failed) return false;
    // The seek comes before each transfer because records are visited in no fixed order, and
    // because C requires a repositioning between a read and a write on the same stream. A read
    // past the end of the file yields no whole record and counts as a failure.
    if (file == nullptr || offset < 0 || fseek(file, long(offset), SEEK_SET) != 0 ||
        (writing ? fwrite(bytes, BOOK_RECORD_SIZE, 1, file) : fread(bytes, BOOK_RECORD_SIZE, 1, file)) != 1) {
        markFailed(builder, name, writing ? "written" : "read");
        return false;
    }
    return true;
}

// One record of a book file, read as bytes and decoded into record.
template <class Record>
bool readDecoded(BookBuilder* builder, FILE* file, const char* name, std::int32_t offset,
                 void (*decode)(const std::uint8_t*, Record*), Record* record)
{
    std::uint8_t bytes[BOOK_RECORD_SIZE];
    // The caller's record stays as it was when the read fails.
    if (!transferRecord(builder, file, name, offset, bytes, false)) return false;
    decode(bytes, record);
    return true;
}

// One record encoded and written as bytes at offset.
template <class Record>
bool writeEncoded(BookBuilder* builder, FILE* file, const char* name, std::int32_t offset,
                  void (*encode)(const Record*, std::uint8_t*), const Record* record)
{
    std::uint8_t bytes[BOOK_RECORD_SIZE];
    encode(record, bytes);
    return transferRecord(builder, file, name, offset, bytes, true);
}

// A new record's offset, or -1 (build failed) when the file already holds
// as many records as 32-bit offsets can address.
std::int32_t takeRecordOffset(BookBuilder* builder, std::int32_t* count, const char* name)
{
    if (*count >= BOOK_MAX_RECORDS) {
        markFailed(builder, name, "extended (it is full)");
        return BOOK_NO_RECORD;
    }
    // The old count gives the offset and then goes up: with a count of 5 the new record lies at 5
    // * BOOK_RECORD_SIZE and the count becomes 6. The limit above keeps this product within 32
    // bits.
    return (*count)++ * BOOK_RECORD_SIZE;
}

// The index file begins with one record per bucket, so a bucket number times the record size is
// the offset where the chain for this key starts.
std::int32_t bucketOffset(UINT64 key) { return std::int32_t(key % UINT64(BOOK_INDEX_BUCKETS)) * BOOK_RECORD_SIZE; }

bool endsWithPgn(const char* name, std::size_t length)
{
    if (length < 4) return false;
    const char* tail = name + length - 4;
    // Setting bit 0x20 turns an ASCII capital into its small letter, so both '.pgn' and '.PGN'
    // match.
    return tail[0] == '.' && (tail[1] | 0x20) == 'p' && (tail[2] | 0x20) == 'g' && (tail[3] | 0x20) == 'n';
}

// A book name may be free or hold a regular file, which a finished build
// replaces; never something else, nor the input under another name (a link).
bool isUsableOutput(const char* name, const char* pgnFileName)
{
    // The second test keeps a finished build from replacing the very database it was made from.
    return isFreeOrRegularFile(name) && !isSameFile(name, pgnFileName);
}

// A temporary book file that a stopping signal removes (slot of the signal
// guard); the caller holds those signals meanwhile.
FILE* createTempFile(const char* name, char* tempName, int slot)
{
    FILE* file = createFileBeside(name, tempName, BOOK_FILE_NAME_SIZE);
    if (file != nullptr) guardTempFile(slot, tempName);
    return file;
}

constexpr int INDEX_SLOT = 0;
constexpr int MOVES_SLOT = 1;

// Also puts back the signal handlers that were there before the build.
void removeTempFiles(BookBuilder* builder)
{
    // The signals are held so that no handler runs while the names are being unlinked and emptied.
    const sigset_t mask = holdStopSignals();
    for (char* name : {builder->indexTempName, builder->moveTempName}) {
        // An empty name stands for no temporary file, as after a successful rename. This makes a
        // repeated call harmless.
        if (name[0] != '\0') unlink(name);
        name[0] = '\0';
    }
    unguardTempFile(INDEX_SLOT);
    unguardTempFile(MOVES_SLOT);
    releaseStopSignals(&mask);
}

// The builder whose temporary files must go when the program ends in the
// middle of its build (an illegal move in the database ends it).
BookBuilder* builderInProgress = nullptr;

void removeTempFilesAtExit()
{
    // closeBook resets the pointer, so a program that ends after a finished build removes nothing
    // here.
    if (builderInProgress != nullptr) removeTempFiles(builderInProgress);
}

void closeStream(FILE** file, const char* name, bool* ok)
{
    if (*file == nullptr) return;
    // fclose writes out what is still buffered, so a full disk may show up only here. The message
    // is left out when ok is already false, and the pointer becomes null in either case, because a
    // stream may not be used after fclose.
    if (fclose(*file) != 0 && *ok) {
        printOut("### Book file '%s' could not be written. ###\n", name);
        *ok = false;
    }
    *file = nullptr;
}

// Both files or neither take their names: after the index, the moves file
// cannot fail but through something done to the directory meanwhile, and
// then the new index goes again. The caller holds the stopping signals, so
// that none comes between the two renames.
bool renameTempFiles(BookBuilder* builder)
{
    if (rename(builder->indexTempName, builder->indexFileName) != 0) {
        printOut("### Book file '%s' could not be written. ###\n", builder->indexFileName);
        return false;
    }
    // The emptied name tells removeTempFiles that nothing is left to unlink under it.
    builder->indexTempName[0] = '\0';
    unguardTempFile(INDEX_SLOT);
    if (rename(builder->moveTempName, builder->moveFileName) != 0) {
        printOut("### Book file '%s' could not be written. ###\n", builder->moveFileName);
        // An index without its moves file would hold offsets that lead nowhere. The moves file
        // still has its temporary name, which removeTempFiles deals with.
        unlink(builder->indexFileName);
        return false;
    }
    builder->moveTempName[0] = '\0';
    unguardTempFile(MOVES_SLOT);
    return true;
}

// The key of the initial position, worked out once.
UINT64 initialPositionKey()
{
    // A static local is initialised on the first call only, so later games compare against the
    // stored key without parsing the FEN again.
    static const UINT64 key = [] {
        Position initial{};
        parseFen(INITIAL_POSITION_FEN, &initial);
        recalculatePosition(&initial);
        return initial.hashValue;
    }();
    return key;
}

// Games count from the initial position only, which a FEN tag may give too.
bool startsFromInitialPosition(const GameRecord* game)
{
    if (!startsFromFen(game)) return true;
    // A node's position is the one before its move, so the first node shows where the game starts.
    // A game with a FEN tag but no moves is turned down, as there is no node to look at.
    return game->firstMove != nullptr && game->firstMove->position.hashValue == initialPositionKey();
}

// Must be a power of two, because slotOf masks with the capacity minus one; doubling keeps it so.
constexpr std::size_t FIRST_POSITION_CAPACITY = std::size_t(1) << 16;

// Leaves positions null, which is the sign for the lookup and insert functions to work from the
// files alone.
void freePositions(BookBuilder* builder)
{
    std::free(builder->positions);
    builder->positions = nullptr;
    builder->positionCapacity = 0;
    builder->positionCount = 0;
}

// Returns null when memory runs out. A slot is free when its index is BOOK_NO_RECORD; the key
// cannot mark this, since 0 is a possible hash key.
BookPositionSlot* allocatePositions(std::size_t capacity)
{
    auto* slots = static_cast<BookPositionSlot*>(std::malloc(capacity * sizeof(BookPositionSlot)));
    if (slots != nullptr)
        for (std::size_t i = 0; i < capacity; ++i) slots[i] = BookPositionSlot{0, BOOK_NO_RECORD, 0, 0};
    return slots;
}

// The multiplication spreads the key over the higher bits, and the shift drops the lowest bits of
// the product, which depend on few bits of the key. The mask then brings the result into 0 to
// capacity - 1.
std::size_t slotOf(UINT64 key, std::size_t capacity)
{
    return std::size_t((key ^ key >> 31) * 0x9E3779B97F4A7C15ULL >> 17) & (capacity - 1);
}

// The slot of the key, or the free slot where it belongs.
BookPositionSlot* findSlot(BookPositionSlot* slots, std::size_t capacity, UINT64 key)
{
    // On a collision the search goes on to the next slot and wraps from the last to the first:
    // with a capacity of 8, slot 7 is followed by slot 0. It ends because the table keeps at least
    // half of its slots free, and because no single entry is ever removed.
    std::size_t i = slotOf(key, capacity);
    while (slots[i].index != BOOK_NO_RECORD && slots[i].key != key) i = (i + 1) & (capacity - 1);
    return &slots[i];
}

// The table must exist when this is called. The returned pointer is good only until the next
// rememberPosition, which may move or free the table.
BookPositionSlot* lookUpPosition(BookBuilder* builder, UINT64 key)
{
    BookPositionSlot* slot = findSlot(builder->positions, builder->positionCapacity, key);
    return slot->index == BOOK_NO_RECORD ? nullptr : slot;
}

// Kept at most half full. When it cannot grow, it is given up: the files
// are complete at every step, and lookups walk their chains from then on.
void rememberPosition(BookBuilder* builder, const BookPositionSlot& position)
{
    // With the first capacity of 65536, 32768 positions fit and the next one makes the table grow.
    // The position must be new, since the count goes up without a check for a duplicate.
    if (2 * (builder->positionCount + 1) > builder->positionCapacity) {
        const std::size_t capacity = 2 * builder->positionCapacity;
        // The comparison catches a doubling that wrapped around, which is treated like a failed
        // allocation.
        BookPositionSlot* slots = capacity > builder->positionCapacity ? allocatePositions(capacity) : nullptr;
        if (slots == nullptr) {
            freePositions(builder);
            return;
        }
        // The slots cannot be copied as a block: a key's place depends on the capacity, so each
        // used slot is entered afresh.
        for (std::size_t i = 0; i < builder->positionCapacity; ++i) {
            const BookPositionSlot& old = builder->positions[i];
            if (old.index != BOOK_NO_RECORD) *findSlot(slots, capacity, old.key) = old;
        }
        std::free(builder->positions);
        builder->positions = slots;
        builder->positionCapacity = capacity;
    }
    *findSlot(builder->positions, builder->positionCapacity, position.key) = position;
    ++builder->positionCount;
}

}  // namespace

// Layout: key in bytes 0 to 7, next in 8 to 11, firstMove in 12 to 15. The offsets pass through an
// unsigned type, so that -1 is stored as four bytes FF.
void encodeBookIndexRecord(const BookIndexRecord* record, std::uint8_t* bytes)
{
    putLittleEndian(bytes, record->key, 8);
    putLittleEndian(bytes + 8, std::uint32_t(record->next), 4);
    putLittleEndian(bytes + 12, std::uint32_t(record->firstMove), 4);
}

void decodeBookIndexRecord(const std::uint8_t* bytes, BookIndexRecord* record)
{
    record->key = getLittleEndian(bytes, 8);
    // Going through 32 bits unsigned turns four bytes FF back into -1, the end of a chain.
    record->next = std::int32_t(std::uint32_t(getLittleEndian(bytes + 8, 4)));
    record->firstMove = std::int32_t(std::uint32_t(getLittleEndian(bytes + 12, 4)));
}

// Layout: move in bytes 0 and 1, count in 2 and 3, score in 4 and 5, next in 12 to 15. A score of
// -3 becomes FD FF.
void encodeBookMoveRecord(const BookMoveRecord* record, std::uint8_t* bytes)
{
    // Bytes 6 to 11 belong to no field; without this they would carry whatever the caller's
    // uninitialised buffer held into the file.
    std::memset(bytes, 0, BOOK_RECORD_SIZE);
    putLittleEndian(bytes, record->move, 2);
    putLittleEndian(bytes + 2, record->count, 2);
    putLittleEndian(bytes + 4, std::uint16_t(record->score), 2);
    putLittleEndian(bytes + 12, std::uint32_t(record->next), 4);
}

void decodeBookMoveRecord(const std::uint8_t* bytes, BookMoveRecord* record)
{
    record->move = PackedMove(getLittleEndian(bytes, 2));
    record->count = std::uint16_t(getLittleEndian(bytes + 2, 2));
    // The 16-bit steps restore the sign: FD FF is read as 65533 and becomes -3.
    record->score = std::int16_t(std::uint16_t(getLittleEndian(bytes + 4, 2)));
    record->next = std::int32_t(std::uint32_t(getLittleEndian(bytes + 12, 4)));
}

// Messages name the final file, although the bytes are in the temporary one until closeBook
// renames it.
bool readBookIndexRecord(BookBuilder* builder, std::int32_t offset, BookIndexRecord* record)
{
    return readDecoded(builder, builder->indexFile, builder->indexFileName, offset, decodeBookIndexRecord, record);
}

bool writeBookIndexRecord(BookBuilder* builder, std::int32_t offset, const BookIndexRecord* record)
{
    return writeEncoded(builder, builder->indexFile, builder->indexFileName, offset, encodeBookIndexRecord, record);
}

bool readBookMoveRecord(BookBuilder* builder, std::int32_t offset, BookMoveRecord* record)
{
    return readDecoded(builder, builder->moveFile, builder->moveFileName, offset, decodeBookMoveRecord, record);
}

bool writeBookMoveRecord(BookBuilder* builder, std::int32_t offset, const BookMoveRecord* record)
{
    return writeEncoded(builder, builder->moveFile, builder->moveFileName, offset, encodeBookMoveRecord, record);
}

// Replaces a '.pgn' ending by the two suffixes; another name keeps its whole length and has them
// added. Returns false when a name does not fit into size bytes.
bool makeBookFileNames(const char* pgnFileName, char* indexName, char* moveName, std::size_t size)
{
    std::size_t length = std::strlen(pgnFileName);
    if (endsWithPgn(pgnFileName, length)) length -= 4;
    const int a = snprintf(indexName, size, "%.*s%s", int(length), pgnFileName, BOOK_INDEX_SUFFIX);
    const int b = snprintf(moveName, size, "%.*s%s", int(length), pgnFileName, BOOK_MOVES_SUFFIX);
    // snprintf returns the length the full text needs, so a result of size or more means that the
    // name was cut short.
    return length < size && a >= 0 && std::size_t(a) < size && b >= 0 && std::size_t(b) < size;
}

// Expects a builder whose previous book was closed, as the stream pointers are simply set to null.
// Returns 0 when both temporary files are open, otherwise -1 with nothing left open.
int openBook(BookBuilder* builder, const char* pgnFileName)
{
    freePositions(builder);
    builder->indexFile = nullptr;
    builder->moveFile = nullptr;
    builder->indexRecordCount = 0;
    builder->moveRecordCount = 0;
    // Stays true until both files are ready, so that after an early return initBook writes nothing
    // and closeBook returns -1.
    builder->failed = true;
    builder->indexFileName[0] = '\0';
    builder->moveFileName[0] = '\0';
    builder->indexTempName[0] = '\0';
    builder->moveTempName[0] = '\0';
    if (!makeBookFileNames(pgnFileName, builder->indexFileName, builder->moveFileName, BOOK_FILE_NAME_SIZE)) {
        printOut("### Book file names for '%s' are too long. ###\n", pgnFileName);
        return -1;
    }
    // A database that cannot be read leaves no book files behind.
    FILE* pgn = openRegularFile(pgnFileName);
    if (pgn == nullptr) {
        printOut("### Book file '%s' could not be opened. ###\n", pgnFileName);
        return -1;
    }
    fclose(pgn);
    // A stopping signal removes the temporary files from their creation on.
    const sigset_t mask = holdStopSignals();
    // Both names are checked before either file is created, so one unusable name leaves nothing to
    // undo.
    if (isUsableOutput(builder->indexFileName, pgnFileName) && isUsableOutput(builder->moveFileName, pgnFileName)) {
        builder->indexFile = createTempFile(builder->indexFileName, builder->indexTempName, INDEX_SLOT);
        builder->moveFile = createTempFile(builder->moveFileName, builder->moveTempName, MOVES_SLOT);
    }
    releaseStopSignals(&mask);
    if (builder->indexFile == nullptr || builder->moveFile == nullptr) {
        printOut("### Book files '%s' and '%s' could not be opened for writing. ###\n", builder->indexFileName,
                 builder->moveFileName);
        // With ok already false closeStream stays silent, and the message above remains the only
        // one.
        bool ignored = false;
        closeStream(&builder->indexFile, builder->indexFileName, &ignored);
        closeStream(&builder->moveFile, builder->moveFileName, &ignored);
        removeTempFiles(builder);
        return -1;
    }
    static bool exitCleanupRegistered = false;
    // The handler is registered once for the whole program, however many books are built; a failed
    // registration is tried again with the next book.
    if (!exitCleanupRegistered) exitCleanupRegistered = std::atexit(removeTempFilesAtExit) == 0;
    builderInProgress = builder;
    builder->failed = false;
    logLine("\nWriting book index file '%s' and book moves file '%s'\n", builder->indexFileName, builder->moveFileName);
    return 0;
}

// Must follow openBook and come before the first game, since lookups count on each bucket having a
// record in the index file.
int initBook(BookBuilder* builder)
{
    const BookIndexRecord empty{0, BOOK_NO_RECORD, BOOK_NO_RECORD};
    for (int b = 0; b < BOOK_INDEX_BUCKETS; ++b) {
        if (!writeBookIndexRecord(builder, b * BOOK_RECORD_SIZE, &empty)) break;
    }
    // Records added later for colliding keys therefore start right behind the buckets.
    builder->indexRecordCount = BOOK_INDEX_BUCKETS;
    builder->moveRecordCount = 0;
    freePositions(builder);
    builder->positions = allocatePositions(FIRST_POSITION_CAPACITY);
    // The capacity stays 0 without a table. That is no failure: the build goes on with lookups in
    // the files.
    if (builder->positions != nullptr) builder->positionCapacity = FIRST_POSITION_CAPACITY;
    for (std::int32_t& tail : builder->bucketTail) tail = BOOK_NO_RECORD;
    return builder->failed ? -1 : 0;
}

int buildBook(BookBuilder* builder, const char* pgnFileName, int plyLimit)
{
    PgnFile pgn{};
    if (openPgnFile(&pgn, pgnFileName) != 0) {
        closePgnFile(&pgn);
        printOut("### Book file '%s' could not be opened. ###\n", pgnFileName);
        return -1;
    }
    logLine("\nProcessing book file '%s' [%lld game(s)]\n", pgnFileName, static_cast<long long>(pgn.gameCount));
    // Games are numbered from 1. The failed flag is tested here, which is why the result of
    // addBookGame can be ignored below.
    for (PgnOffset i = 1; i <= pgn.gameCount && !builder->failed; ++i) {
        GameRecord* game = readPgnGame(&pgn, i);
        logLine("Processing book game #%lld.\n", static_cast<long long>(i));
        // A game that could not be read is passed over and does not fail the build.
        if (game != nullptr) {
            addBookGame(builder, game, plyLimit);
            freeGameRecord(game);
        }
    }
    closePgnFile(&pgn);
    return builder->failed ? -1 : 0;
}

// Returns 0 only if the records, the closing of both streams and the renames all succeeded. A
// second call after a successful one finds no streams and no temporary names, and returns 0
// without a message.
int closeBook(BookBuilder* builder)
{
    freePositions(builder);
    bool ok = !builder->failed;
    const bool opened = builder->indexFile != nullptr || builder->moveFile != nullptr;
    // Both streams are closed before the renames, so an error in writing out the last bytes still
    // keeps the new files from taking their names.
    closeStream(&builder->indexFile, builder->indexFileName, &ok);
    closeStream(&builder->moveFile, builder->moveFileName, &ok);
    // A signal waits until the book is in place, or gone with its files.
    const sigset_t mask = holdStopSignals();
    if (ok && (builder->indexTempName[0] != '\0' || builder->moveTempName[0] != '\0')) ok = renameTempFiles(builder);
    // Called after success too: the names are empty then, and what remains is to release the
    // signal guard.
    removeTempFiles(builder);
    releaseStopSignals(&mask);
    if (builderInProgress == builder) builderInProgress = nullptr;
    if (ok && opened) {
        logLine("Book written: '%s' with %d records, '%s' with %d records\n", builder->indexFileName,
                int(builder->indexRecordCount), builder->moveFileName, int(builder->moveRecordCount));
    } else if (opened) {
        printOut("### No book written to '%s' and '%s'. ###\n", builder->indexFileName, builder->moveFileName);
    }
    return ok ? 0 : -1;
}

// The text must match exactly. Another result, such as '*' for an unfinished game, gives
// BOOK_NO_RESULT, and addBookGame then skips the game.
int bookResultCode(const char* result)
{
    if (std::strcmp(result, "1-0") == 0) return BOOK_WHITE_WINS;
    if (std::strcmp(result, "1/2-1/2") == 0) return BOOK_DRAW;
    if (std::strcmp(result, "0-1") == 0) return BOOK_BLACK_WINS;
    return BOOK_NO_RESULT;
}

int addBookGame(BookBuilder* builder, const GameRecord* game, int plyLimit)
{
    const int result = bookResultCode(game->Result);
    if (result == BOOK_NO_RESULT || !startsFromInitialPosition(game)) {
        printOut("Skipping book game %s-%s.\n", game->White, game->Black);
        // A skipped game is not an error, so the result is 0 and the build goes on.
        return 0;
    }
    int ply = 0;
    // The limit counts the moves of both sides: 20 takes the first ten moves of each. With 0 or
    // less nothing is added.
    for (const MoveNode* node = game->firstMove; node != nullptr && ply < plyLimit; node = node->next, ++ply) {
        if (addBookMove(builder, &node->position, getNodeMove(node), result) != 0) return -1;
    }
    return 0;
}

int addBookMove(BookBuilder* builder, const Position* position, Move move, int result)
{
    const UINT64 key = position->hashValue;
    const PackedMove packed = toPackedMove(move);
    // BOOK_NO_RECORD may also come from a failed read. The append that follows is then harmless,
    // because the failed flag blocks its write.
    const std::int32_t offset = findBookMove(builder, key, packed);
    BookMoveRecord record{};
    if (offset == BOOK_NO_RECORD) {
        // Starts at zero and is counted like a known move, so a move won by its side enters the
        // file with count 1 and score 1.
        record = BookMoveRecord{packed, 0, 0, BOOK_NO_RECORD};
        countBookResult(&record, position->activeColor, result);
        appendBookMove(builder, key, &record);
    } else if (readBookMoveRecord(builder, offset, &record)) {
        countBookResult(&record, position->activeColor, result);
        writeBookMoveRecord(builder, offset, &record);
    }
    return builder->failed ? -1 : 0;
}

// The 16-bit fields stop at their limits rather than wrap: a popular move
// must not turn into a rare or a losing one.
void countBookResult(BookMoveRecord* record, Color side, int result)
{
    if (record->count < 0xFFFF) ++record->count;
    int delta = 0;
    // The score is wins minus losses as seen by the side that moves; a draw raises only the count.
    // A White move with the results 1-0, 1-0 and 0-1 ends with count 3 and score 1.
    if (result == BOOK_WHITE_WINS) delta = side == WHITE ? 1 : -1;
    if (result == BOOK_BLACK_WINS) delta = side == BLACK ? 1 : -1;
    // The sum is formed as an int, so 32767 + 1 is still exact when it is cut back to 32767.
    const int score = record->score + delta;
    record->score = std::int16_t(score > 32767 ? 32767 : score < -32768 ? -32768 : score);
}

// Returns the offset of the position's index record, or BOOK_NO_RECORD if it is unknown or a read
// fails; the failed flag tells these two apart.
std::int32_t findBookPosition(BookBuilder* builder, UINT64 key)
{
    if (builder->positions != nullptr) {
        const BookPositionSlot* slot = lookUpPosition(builder, key);
        // The table holds all positions inserted so far for as long as it exists, so a miss here
        // is final and needs no read.
        return slot != nullptr ? slot->index : BOOK_NO_RECORD;
    }
    std::int32_t offset = bucketOffset(key);
    BookIndexRecord record{};
    if (!readBookIndexRecord(builder, offset, &record)) return BOOK_NO_RECORD;
    while (record.key != key) {
        if (record.next == BOOK_NO_RECORD) return BOOK_NO_RECORD;
        offset = record.next;
        if (!readBookIndexRecord(builder, offset, &record)) return BOOK_NO_RECORD;
    }
    // An empty bucket carries key 0 and would match a position whose key is 0. The missing first
    // move shows that nothing is stored there.
    return record.firstMove == BOOK_NO_RECORD ? BOOK_NO_RECORD : offset;
}

// Gets the head of the position's move chain from the table or from the index file, then follows
// the next offsets through the moves file until the packed move matches.
std::int32_t findBookMove(BookBuilder* builder, UINT64 key, PackedMove move)
{
    std::int32_t offset = BOOK_NO_RECORD;
    if (builder->positions != nullptr) {
        const BookPositionSlot* slot = lookUpPosition(builder, key);
        if (slot == nullptr) return BOOK_NO_RECORD;
        offset = slot->firstMove;
    } else {
        const std::int32_t index = findBookPosition(builder, key);
        if (index == BOOK_NO_RECORD) return BOOK_NO_RECORD;
        BookIndexRecord position{};
        if (!readBookIndexRecord(builder, index, &position)) return BOOK_NO_RECORD;
        offset = position.firstMove;
    }
    BookMoveRecord record{};
    while (offset != BOOK_NO_RECORD) {
        if (!readBookMoveRecord(builder, offset, &record)) return BOOK_NO_RECORD;
        if (record.move == move) return offset;
        offset = record.next;
    }
    return BOOK_NO_RECORD;
}

// The move must not be in the position's chain yet, and the record's next must be BOOK_NO_RECORD,
// since it becomes the end of that chain. A new position gets an index record as well.
void appendBookMove(BookBuilder* builder, UINT64 key, const BookMoveRecord* record)
{
    const std::int32_t offset = takeRecordOffset(builder, &builder->moveRecordCount, builder->moveFileName);
    if (offset == BOOK_NO_RECORD) return;
    const std::int32_t index = findBookPosition(builder, key);
    // Written before it is linked, so the files stay consistent.
    if (!writeBookMoveRecord(builder, offset, record)) return;
    if (index == BOOK_NO_RECORD) {
        const BookIndexRecord entry{key, BOOK_NO_RECORD, offset};
        insertBookIndex(builder, &entry);
        return;
    }
    if (builder->positions != nullptr) {
        // Cannot be null here: the index above came from the same table, which has not changed
        // since.
        BookPositionSlot* slot = lookUpPosition(builder, key);
        BookMoveRecord last{};
        if (!readBookMoveRecord(builder, slot->lastMove, &last)) return;
        last.next = offset;
        // The table knows the last move, so linking takes one read and one write however long the
        // chain is. lastMove moves on only after the link is written, so that table and file
        // agree.
        if (writeBookMoveRecord(builder, slot->lastMove, &last)) slot->lastMove = offset;
        return;
    }
    BookIndexRecord position{};
    if (!readBookIndexRecord(builder, index, &position)) return;
    if (position.firstMove == BOOK_NO_RECORD) {
        position.firstMove = offset;
        writeBookIndexRecord(builder, index, &position);
        return;
    }
    std::int32_t last = position.firstMove;
    BookMoveRecord move{};
    if (!readBookMoveRecord(builder, last, &move)) return;
    // Without the table the end of the chain has to be found by reading it. Afterwards last is the
    // offset of the final record and move its content, ready to be written back with the new link.
    while (move.next != BOOK_NO_RECORD) {
        last = move.next;
        if (!readBookMoveRecord(builder, last, &move)) return;
    }
    move.next = offset;
    writeBookMoveRecord(builder, last, &move);
}

namespace {

// The same with the last record of each bucket chain at hand.
void insertKnownBookIndex(BookBuilder* builder, const BookIndexRecord* record)
{
    const std::int32_t bucket = bucketOffset(record->key);
    // The division turns the offset back into the bucket number. The reference lets the assignment
    // further down update the stored tail.
    std::int32_t& tail = builder->bucketTail[bucket / BOOK_RECORD_SIZE];
    std::int32_t written = bucket;
    if (tail == BOOK_NO_RECORD) {
        // The first position of a bucket goes into the bucket's own record and takes no new one.
        if (!writeBookIndexRecord(builder, bucket, record)) return;
    } else {
        written = takeRecordOffset(builder, &builder->indexRecordCount, builder->indexFileName);
        BookIndexRecord last{};
        // The new record is written before the old tail is read and linked to it, so no link ever
        // leads to an unwritten record.
        if (written == BOOK_NO_RECORD || !writeBookIndexRecord(builder, written, record) ||
            !readBookIndexRecord(builder, tail, &last))
            return;
        last.next = written;
        if (!writeBookIndexRecord(builder, tail, &last)) return;
    }
    tail = written;
    // A new position has a single move, which is both first and last in its chain. This call may
    // give up the table; bucketTail is then no longer kept up or used, and later inserts walk the
    // chains.
    rememberPosition(builder, BookPositionSlot{record->key, written, record->firstMove, record->firstMove});
}

}  // namespace

// The key must not be in the index yet, as no duplicate is looked for. The record's next must be
// BOOK_NO_RECORD, because it ends up last in its bucket's chain.
void insertBookIndex(BookBuilder* builder, const BookIndexRecord* record)
{
    if (builder->positions != nullptr) {
        insertKnownBookIndex(builder, record);
        return;
    }
    std::int32_t offset = bucketOffset(record->key);
    BookIndexRecord bucket{};
    if (!readBookIndexRecord(builder, offset, &bucket)) return;
    if (bucket.firstMove == BOOK_NO_RECORD) {
        writeBookIndexRecord(builder, offset, record);
        return;
    }
    const std::int32_t added = takeRecordOffset(builder, &builder->indexRecordCount, builder->indexFileName);
    if (added == BOOK_NO_RECORD || !writeBookIndexRecord(builder, added, record)) return;
    // Here bucket stands for the record at offset, and both move along the chain together. At the
    // end they describe its last record, which gets the link to the added one.
    while (bucket.next != BOOK_NO_RECORD) {
        offset = bucket.next;
        if (!readBookIndexRecord(builder, offset, &bucket)) return;
    }
    bucket.next = added;
    writeBookIndexRecord(builder, offset, &bucket);
}
