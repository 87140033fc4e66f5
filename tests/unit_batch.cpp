// The batch tools' parts that a process run cannot reach: the book records
// and their chains, the counters' limits, the output names, the mate mark of
// a test, the time limit of the runner's searches, and self-tests that must
// fail on a wrong expected value.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "board/move_picker.h"
#include "frontend/book_builder.h"
#include "frontend/module_tests.h"
#include "frontend/suite_runner.h"
#include "search_test_support.h"

namespace {

// Fixture with one open book on two temporary files, plus readers that fetch a record back by its
// byte offset. The tests check the files themselves through these readers, not just what the
// builder holds in memory.
class BookRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both streams have to be open before initBook runs, because the fixture hands it ready
        // files instead of a PGN name. Files from tmpfile vanish when they are closed, so nothing
        // has to be deleted afterwards.
        builder = BookBuilder{};
        builder.indexFile = tmpfile();
        builder.moveFile = tmpfile();
        ASSERT_NE(builder.indexFile, nullptr);
        ASSERT_NE(builder.moveFile, nullptr);
        std::strcpy(builder.indexFileName, "index");
        std::strcpy(builder.moveFileName, "moves");
        ASSERT_EQ(initBook(&builder), 0);
    }
    void TearDown() override { closeBook(&builder); }

    // Gives a position that has only a hash key and a side to move; the board stays empty. Keys
    // can thus be picked freely to land in a chosen bucket, and the moves added need not be
    // playable.
    static Position positionWithKey(UINT64 key, Color side)
    {
        Position position{};
        position.hashValue = key;
        position.activeColor = side;
        return position;
    }

    // A failed read is recorded by EXPECT_TRUE and the test goes on with whatever the record then
    // holds, so later mismatches may only be consequences of the first one.
    BookIndexRecord indexAt(std::int32_t offset)
    {
        BookIndexRecord record{};
        EXPECT_TRUE(readBookIndexRecord(&builder, offset, &record));
        return record;
    }
    BookMoveRecord moveAt(std::int32_t offset)
    {
        BookMoveRecord record{};
        EXPECT_TRUE(readBookMoveRecord(&builder, offset, &record));
        return record;
    }

    BookBuilder builder;
};

TEST_F(BookRecordTest, KeysOfOneBucketChainThroughAnOverflowRecord)
{
    const UINT64 key = 12345;
    // The bucket is the key modulo BOOK_INDEX_BUCKETS, so adding exactly that number gives a
    // different key in the same bucket.
    const UINT64 sameBucket = key + BOOK_INDEX_BUCKETS;
    const Position first = positionWithKey(key, WHITE);
    const Position second = positionWithKey(sameBucket, BLACK);
    // The order of the three calls fixes the offsets expected below: move records are 16 bytes and
    // are appended, so e4 lies at 0, e5 at 16 and d4 at 32.
    ASSERT_EQ(addBookMove(&builder, &first, composeMove(E2, E4, 0), BOOK_WHITE_WINS), 0);
    ASSERT_EQ(addBookMove(&builder, &second, composeMove(E7, E5, 0), BOOK_WHITE_WINS), 0);
    ASSERT_EQ(addBookMove(&builder, &first, composeMove(D2, D4, 0), BOOK_DRAW), 0);

    // Offsets are in bytes: bucket number times the 16-byte record size. The buckets fill the
    // start of the index file, so the first overflow record lies directly behind them at
    // BOOK_INDEX_BUCKETS * 16.
    const std::int32_t bucket = std::int32_t(key % BOOK_INDEX_BUCKETS) * 16;
    const BookIndexRecord head = indexAt(bucket);
    EXPECT_EQ(head.key, key);
    // Offset 0 is a real move record, so zero cannot serve as the mark for "no record";
    // BOOK_NO_RECORD does that.
    EXPECT_EQ(head.firstMove, 0);
    EXPECT_EQ(head.next, BOOK_INDEX_BUCKETS * 16);
    const BookIndexRecord overflow = indexAt(BOOK_INDEX_BUCKETS * 16);
    EXPECT_EQ(overflow.key, sameBucket);
    EXPECT_EQ(overflow.next, BOOK_NO_RECORD);
    EXPECT_EQ(overflow.firstMove, 16);
    // The count includes every bucket from the start, used or not, plus the one overflow record.
    EXPECT_EQ(builder.indexRecordCount, BOOK_INDEX_BUCKETS + 1);

    // The second move of the first position hangs behind its first one.
    EXPECT_EQ(moveAt(0).next, 32);
    const BookMoveRecord d4 = moveAt(32);
    EXPECT_EQ(d4.move, toPackedMove(composeMove(D2, D4, 0)));
    EXPECT_EQ(d4.count, 1);
    EXPECT_EQ(d4.score, 0);
    EXPECT_EQ(d4.next, BOOK_NO_RECORD);
    // Move chains belong to a key, not to a bucket: e5 is found under the second key and not under
    // the first, although both share a bucket. The neighbouring key falls in another bucket, where
    // nothing was added.
    EXPECT_EQ(findBookMove(&builder, sameBucket, toPackedMove(composeMove(E7, E5, 0))), 16);
    EXPECT_EQ(findBookMove(&builder, key, toPackedMove(composeMove(E7, E5, 0))), BOOK_NO_RECORD);
    EXPECT_EQ(findBookPosition(&builder, key + 1), BOOK_NO_RECORD);
}

// Reads the whole stream from its start and leaves it at the end. The character is kept as an int
// until it has been compared with EOF; as a char, a 0xFF byte, which negative fields contain,
// could be taken for the end of the file.
std::string fileContent(FILE* file)
{
    std::string content;
    fflush(file);
    rewind(file);
    for (int c = fgetc(file); c != EOF; c = fgetc(file)) content += char(c);
    return content;
}

// The table of known positions only saves reads: without it (as when its
// memory runs out) the chains are walked in the files, to the same bytes.
TEST_F(BookRecordTest, TheFilesDoNotDependOnThePositionTable)
{
    BookBuilder walking{};
    walking.indexFile = tmpfile();
    walking.moveFile = tmpfile();
    ASSERT_NE(walking.indexFile, nullptr);
    ASSERT_NE(walking.moveFile, nullptr);
    ASSERT_EQ(initBook(&walking), 0);
    // The table is dropped only after initBook has made it, and pointer and capacity are cleared
    // together so that the builder sees a consistent "no table" state.
    std::free(walking.positions);
    walking.positions = nullptr;
    walking.positionCapacity = 0;
    // If the fixture's builder had no table either, both would walk the files and the comparison
    // would show nothing.
    ASSERT_NE(builder.positions, nullptr);

    // A fixed seed and wrapping 32-bit arithmetic replace a random device, so a failure can be
    // repeated. Each drawn value goes to both builders, which is what the comparison depends on.
    std::uint32_t state = 12345;
    auto next = [&state] { return state = state * 1103515245u + 12345u; };
    for (int i = 0; i < 20000; ++i) {
        // Few positions per bucket and few moves per position, so that
        // chains of both kinds get long, and both colours and all results.
        const UINT64 key = UINT64(next() % 40 + 1) * BOOK_INDEX_BUCKETS + next() % 50;
        const Move move = composeMove(Square(next() % 64), Square(next() % 8), 0);
        // The side comes from the key's lowest bit, so a key that turns up again always has the
        // same mover and its scores are counted from one point of view.
        const Position position = positionWithKey(key, Color(key & 1));
        const int result = int(next() % 3) + 1;
        ASSERT_EQ(addBookMove(&builder, &position, move, result), 0);
        ASSERT_EQ(addBookMove(&walking, &position, move, result), 0);
    }
    // The keys use 50 buckets with up to 40 keys each, so at most 2000 index records are in use
    // and at most 1950 of them overflow. More than 500 proves that the chains really became long.
    EXPECT_GT(builder.indexRecordCount, BOOK_INDEX_BUCKETS + 500);
    EXPECT_EQ(builder.indexRecordCount, walking.indexRecordCount);
    EXPECT_EQ(builder.moveRecordCount, walking.moveRecordCount);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files in full. The contents
    // have to be read before closeBook ends the use of the streams.
    EXPECT_TRUE(fileContent(builder.indexFile) == fileContent(walking.indexFile));
    EXPECT_TRUE(fileContent(builder.moveFile) == fileContent(walking.moveFile));
    EXPECT_EQ(closeBook(&walking), 0);
}

TEST(BookCounting, ResultsCountForTheMoverAndTheCountersStopAtTheirLimits)
{
    struct Case {
        Color side;
        int result;
        int count;
        int score;
        int expectedCount;
        int expectedScore;
    };
    // The score rises by one when the mover won, falls by one when it lost and stays on a draw.
    // Count and score stop independently: in the last case the count still goes from 65534 to
    // 65535 while the score is already held at -32768.
    const Case cases[] = {
        {WHITE, BOOK_WHITE_WINS, 0, 0, 1, 1},
        {BLACK, BOOK_WHITE_WINS, 0, 0, 1, -1},
        {BLACK, BOOK_BLACK_WINS, 3, 2, 4, 3},
        {WHITE, BOOK_BLACK_WINS, 3, 2, 4, 1},
        {WHITE, BOOK_DRAW, 7, -2, 8, -2},
        {WHITE, BOOK_WHITE_WINS, 65535, 32767, 65535, 32767},
        {WHITE, BOOK_BLACK_WINS, 65534, -32768, 65535, -32768},
    };
    for (const Case& c : cases) {
        BookMoveRecord record{0, std::uint16_t(c.count), std::int16_t(c.score), BOOK_NO_RECORD};
        countBookResult(&record, c.side, c.result);
        EXPECT_EQ(record.count, c.expectedCount) << c.count;
        EXPECT_EQ(record.score, c.expectedScore) << c.score;
    }
}

TEST(BookCounting, ResultTags)
{
    EXPECT_EQ(bookResultCode("1-0"), BOOK_WHITE_WINS);
    EXPECT_EQ(bookResultCode("1/2-1/2"), BOOK_DRAW);
    EXPECT_EQ(bookResultCode("0-1"), BOOK_BLACK_WINS);
    // The whole tag must match: a trailing space, a trailing letter or half of the draw tag gives
    // no result.
    for (const char* none : {"*", "", "1-0 ", "1/2", "0-1x"}) EXPECT_EQ(bookResultCode(none), BOOK_NO_RESULT) << none;
}

TEST(BookFiles, RecordsAreLittleEndianWithZeroReservedBytes)
{
    std::uint8_t bytes[16];
    // The fields are key, next and firstMove. The key is written lowest byte first, and next = -1
    // becomes four 0xFF bytes, so the sign has to survive decoding.
    const BookIndexRecord index{0x0102030405060708ULL, -1, 0x10};
    encodeBookIndexRecord(&index, bytes);
    const std::uint8_t indexBytes[16] = {8, 7, 6, 5, 4, 3, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, indexBytes, 16), 0);
    BookIndexRecord indexBack{};
    decodeBookIndexRecord(bytes, &indexBack);
    EXPECT_EQ(indexBack.key, index.key);
    EXPECT_EQ(indexBack.next, -1);
    EXPECT_EQ(indexBack.firstMove, 16);

    // Filling the buffer with 0xAA shows that the encoder itself writes the reserved bytes 6 to 11
    // as zero. The score -3 is 0xFFFD in 16 bits, stored as FD FF.
    std::memset(bytes, 0xAA, sizeof bytes);
    const BookMoveRecord move{0x070C, 2, -3, 0x20};
    encodeBookMoveRecord(&move, bytes);
    const std::uint8_t moveBytes[16] = {0x0C, 0x07, 2, 0, 0xFD, 0xFF, 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, moveBytes, 16), 0);
    BookMoveRecord moveBack{};
    decodeBookMoveRecord(bytes, &moveBack);
    EXPECT_EQ(moveBack.move, 0x070C);
    EXPECT_EQ(moveBack.count, 2);
    EXPECT_EQ(moveBack.score, -3);
    EXPECT_EQ(moveBack.next, 32);
}

TEST(BookFiles, NamesComeFromThePgnNameAndNeverEqualIt)
{
    // Both names are the PGN name without ".pgn" (in any case) and a suffix.
    const struct {
        const char* pgn;
        std::string base;
    } cases[] = {
        {"games.pgn", "games"}, {"dir/Games.PGN", "dir/Games"},
        {"games", "games"},     {"old.book.index", "old.book.index"},
        {"x.pgn.pgn", "x.pgn"},
    };
    // Only one ".pgn" is taken off, so "x.pgn.pgn" keeps its first. A name that already ends in
    // ".book.index" gets the suffix again, which keeps the output from overwriting the input.
    for (const auto& c : cases) {
        char index[BOOK_FILE_NAME_SIZE];
        char moves[BOOK_FILE_NAME_SIZE];
        ASSERT_TRUE(makeBookFileNames(c.pgn, index, moves, sizeof index)) << c.pgn;
        EXPECT_EQ(index, c.base + ".book.index");
        EXPECT_EQ(moves, c.base + ".book.moves");
        EXPECT_STRNE(index, c.pgn);
        EXPECT_STRNE(moves, c.pgn);
    }
    // This name fits the buffer by itself, but with the 11 characters of ".book.index" and the
    // terminator it needs 7 bytes too many. The function has to refuse it, not shorten it.
    const std::string longName(BOOK_FILE_NAME_SIZE - 5, 'a');
    char index[BOOK_FILE_NAME_SIZE];
    char moves[BOOK_FILE_NAME_SIZE];
    EXPECT_FALSE(makeBookFileNames(longName.c_str(), index, moves, sizeof index));
}

// Does nothing; only its address matters, as a handler that can be told from SIG_DFL and SIG_IGN.
extern "C" void markerHandler(int) {}

void (*handlerOf(int signalNumber))(int)
{
    // With a null new action, sigaction only reports the current one and changes nothing.
    struct sigaction action {};
    sigaction(signalNumber, nullptr, &action);
    return action.sa_handler;
}

// A build puts its own handlers in place for the signals that stop it, but
// leaves an ignored one ignored ("nohup"), and puts back the earlier ones.
TEST(BookFiles, TheBuildPutsBackTheSignalHandlersItFound)
{
    // mkdtemp writes the final name into this array, so it cannot be a pointer to a literal.
    char directory[] = "/tmp/corvina_book_XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string pgn = std::string(directory) + "/games.pgn";
    FILE* file = std::fopen(pgn.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    struct sigaction saved[3];
    const int signals[3] = {SIGTERM, SIGINT, SIGHUP};
    // The test process's own handlers are kept here and put back at the end, so later tests do not
    // run with the three states set below.
    for (int i = 0; i < 3; ++i) sigaction(signals[i], nullptr, &saved[i]);
    signal(SIGTERM, markerHandler);
    signal(SIGINT, SIG_DFL);
    signal(SIGHUP, SIG_IGN);
    for (const bool succeeds : {false, true}) {
        BookBuilder builder{};
        ASSERT_EQ(openBook(&builder, pgn.c_str()), 0);
        EXPECT_NE(handlerOf(SIGTERM), markerHandler);
        EXPECT_NE(handlerOf(SIGINT), SIG_DFL);
        EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
        // Both ways out of a build are tried, since the handlers must come back after a failed one
        // too; closeBook reports that failure as -1.
        builder.failed = !succeeds;
        EXPECT_EQ(closeBook(&builder), succeeds ? 0 : -1);
        EXPECT_EQ(handlerOf(SIGTERM), markerHandler) << succeeds;
        EXPECT_EQ(handlerOf(SIGINT), SIG_DFL) << succeeds;
        EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN) << succeeds;
    }
    for (int i = 0; i < 3; ++i) sigaction(signals[i], &saved[i], nullptr);
    for (const char* name : {"/games.pgn", "/games.book.index", "/games.book.moves"})
        std::remove((std::string(directory) + name).c_str());
    // rmdir succeeds only on an empty directory, so this also checks that the build left no other
    // file behind.
    EXPECT_EQ(rmdir(directory), 0);
}

TEST(TestSuiteMarks, MateDepthFollowsTheMark)
{
    // Three outcomes are kept apart: -1 when there is no "[#" mark, 0 when the mark has no usable
    // number, and otherwise the depth, held at 32 even for digits that would overflow an int.
    EXPECT_EQ(mateProblemDepth("Mate in two [#2]"), 2);
    EXPECT_EQ(mateProblemDepth("[#12] study"), 12);
    EXPECT_EQ(mateProblemDepth("[#"), 0);
    EXPECT_EQ(mateProblemDepth("[#-3]"), 0);
    EXPECT_EQ(mateProblemDepth("[#99999999999999999999]"), 32);
    EXPECT_EQ(mateProblemDepth("#2 without bracket"), -1);
    EXPECT_EQ(mateProblemDepth(""), -1);
}

// A mate problem is solved only by a search that ran to its end: out of
// time, the mates found by then are no answer, even the listed ones.
TEST(TestSuiteMates, ASearchOutOfTimeSolvesNothing)
{
    initializeProgramForTests();
    search_test::SearchSetup setup;
    ASSERT_TRUE(setup.load("r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4"));
    SearchRequest* request = setup.request.get();
    request->mode = SEARCH_MATE_PROBLEM;
    initMoveList(&request->solutions, &setup.master->position);
    appendMoveToList(&request->solutions, composeMove(H5, F7, 0));
    setup.master->maximumTime = 100;
    // Qxf7 is mate at once, so the search for a mate in one finishes within the 100 milliseconds.
    // The search to depth 10 is expected to run out of time and report failure, although it has
    // found the same listed move.
    for (const int mateIn : {1, 10}) {
        request->mateIn = mateIn;
        // A search that outlives its limit is stopped after a while, so that
        // it fails the test rather than hanging it.
        std::atomic<bool> done{false};
        // The thread holds a reference to done, so it must be joined before done goes out of
        // scope. Setting done first lets it leave within one 5-millisecond poll instead of waiting
        // out its five seconds.
        std::thread watchdog([&done] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!done && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!done) stopSearch();
        });
        const auto began = std::chrono::steady_clock::now();
        const bool solved = solveMateProblem(request);
        done = true;
        watchdog.join();
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2)) << mateIn;
        EXPECT_EQ(solved, mateIn == 1) << mateIn;
        // The mate in one alone was found either way.
        ASSERT_EQ(request->found.count, 1) << mateIn;
        // Packed moves are compared because a found move also carries its score, which the
        // composed one lacks.
        EXPECT_EQ(toPackedMove(request->found.moves[0]), toPackedMove(composeMove(H5, F7, 0))) << mateIn;
    }
}

// Every search the runner starts carries its minute, as target and as
// maximum time, a mate problem's too: the search slot keeps the times it was
// started with, so each suite of one test shows its search's.
TEST(TestSuiteTimes, EverySearchOfTheRunnerEndsAfterTheMinute)
{
    initializeProgramForTests();
    const struct {
        const char* name;
        const char* game;
    } cases[] = {
        {"test position",
         "[White \"Queen\"]\n[SetUp \"1\"]\n[FEN \"4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1\"]\n\n1. Rxd5 *\n"},
        {"mate problem",
         "[White \"Mate [#1]\"]\n[SetUp \"1\"]\n[FEN \"7k/6pp/8/8/8/8/1R6/R5K1 w - - 0 1\"]\n\n1. Ra8# (1. Rb8#) *\n"},
    };
    for (const auto& c : cases) {
        char name[] = "/tmp/corvina_suite_XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        // fdopen takes over the descriptor, so the fclose below closes both, and the text is on
        // disk before the runner opens the file.
        FILE* file = fdopen(fd, "w");
        ASSERT_NE(file, nullptr);
        std::fputs(c.game, file);
        std::fclose(file);
        SearchThread* slot = mainSearchThread();
        // The slot outlives each search, so -1 makes sure that a minute left from the previous
        // case cannot pass for this one's.
        slot->targetTime = -1;
        slot->maximumTime = -1;
        EXPECT_EQ(runTestSuite(name), 0) << c.name;
        std::remove(name);
        EXPECT_EQ(slot->targetTime, TEST_SEARCH_MILLIS) << c.name;
        EXPECT_EQ(slot->maximumTime, TEST_SEARCH_MILLIS) << c.name;
    }
}

// The self-tests compare with their expected values: the real ones pass, and
// one wrong value makes the test fail and name what differs.
class SelfTestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        initializeProgramForTests();
        saved = commandLineOptions;
        // The saved options are global, so TearDown has to restore them for the tests that follow.
        commandLineOptions.uciMode = 0;  // messages to standard output
    }
    void TearDown() override { commandLineOptions = saved; }
    CommandLineOptions saved{};
};

TEST_F(SelfTestTest, ExpectedValuesPass)
{
    // The counts are passed by hand next to plain arrays; one larger than its table would read
    // past the end.
    EXPECT_EQ(testThousands(thousandsCases, 3), 0);
    EXPECT_EQ(testFenRoundTrips(fenCases, 3), 0);
    EXPECT_EQ(testSanWriting(sanCases, 15), 0);
    EXPECT_EQ(testPawnStructureFen(pawnStructureFenCases, 2), 0);
    EXPECT_EQ(testIo(), 0);
    EXPECT_EQ(testTools(), 0);
    EXPECT_EQ(testPosition(), 0);
    EXPECT_EQ(testEvaluation(), 0);
    EXPECT_EQ(testPgnRoundTrip("[White \"A\"]\n[Result \"*\"]\n\n1. d4 {a comment} (1. e4 $2 e5) d5 *"), 0);
}

TEST_F(SelfTestTest, AWrongExpectedValueFails)
{
    const ThousandsCase thousands[] = {{1234, "1234"}};
    const FenCase fen[] = {{fenCases[1].fen, "rn3rk1/pbppq1pp/1p2pb2/4N2Q/3PN3/3B4/PPP2PPP/R3K2R w KQ - 4 12"}};
    // The cases are copied before being spoiled, so the shared tables stay right for other tests.
    // Without the file letter, "Ng5" differs from the "Nfg5" that the writer gives.
    SanCase san[] = {sanCases[5]};
    san[0].san = "Ng5";
    PawnStructureCase pawns[] = {pawnStructureFenCases[0]};
    pawns[0].passedBlack = 0;

    // The capture sees only standard output, so it depends on SetUp having cleared uciMode.
    testing::internal::CaptureStdout();
    EXPECT_NE(testThousands(thousands, 1), 0);
    EXPECT_NE(testFenRoundTrips(fen, 1), 0);
    EXPECT_NE(testSanWriting(san, 1), 0);
    EXPECT_NE(testPawnStructureFen(pawns, 1), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("### formatThousands gave \"1,234\", expected \"1234\".\n"), std::string::npos) << out;
    EXPECT_NE(out.find("### SAN gave \"Nfg5\", expected \"Ng5\".\n"), std::string::npos) << out;
    EXPECT_NE(out.find("### FEN round trip gave"), std::string::npos) << out;
    EXPECT_NE(out.find("### Black passed pawns gave"), std::string::npos) << out;
}

}  // namespace
