/*
 * Keeps one compile-time table of option rows and drives the announcement, lookup, reading and
 * effect of each option from it. A "setoption" line is split into name and value, the name is
 * matched to a row, and the row's reading rule turns the text into a number or passes it on as
 * text. The result goes to the row's variable or setter. Rows marked AFTER_SEARCH wait in a small
 * queue while a search runs, and applyQueuedOptions carries them out after joining the search
 * threads.
 */
#include "frontend/uci_options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "board/output.h"
#include "board/text_tools.h"
#include "corvina.h"
#include "search/coordination.h"
#include "search/hash.h"
#include "tablebase/tablebase.h"

namespace {

// Matches the setNumber pointer type. The conversion to unsigned cannot wrap, because the Hash row
// clamps the number to at least HASH_MINIMUM_MB first.
void setHashMegabytes(int megabytes) { setHashSize(UINT64(megabytes)); }
// Receives 0 or a number from 1 to 64, as ZERO_MEANS_OFF delivers it, so the cast keeps the value.
void setCacheMegabytes(int megabytes) { setTablebaseCache(unsigned(megabytes)); }
void loadTablebasePath(const char* pathList) { loadTablebases(pathList); }

// A Value option stays within 10 % of its built-in value, the announced range.
constexpr UciOption valueOption(const char* name, int* variable, int defaultValue)
{
    // Both bounds round toward zero: a default of 75 gives 67 (from 67.5) and 82 (from 82.5).
    const int low = scaleByPercent(defaultValue, -10);
    const int high = scaleByPercent(defaultValue, 10);
    return {.name = name,
            .type = OptionType::SPIN,
            .defaultValue = defaultValue,
            .minimum = low,
            .maximum = high,
            .appliedMinimum = low,
            .appliedMaximum = high,
            .reading = OptionReading::DEFAULT_ON_ZERO,
            .variable = variable,
            .timing = OptionTiming::AT_ONCE};
}

// The announcement of Hash is the same on every target; the applied maximum is
// not. NalimovCache 0 asks for no cache at all, as the cache module reports.
// Threat Limit accepts more than it announces.
constexpr UciOption optionTable[] = {
    {.name = "Hash",
     .type = OptionType::SPIN,
     .defaultValue = 16,
     .minimum = HASH_MINIMUM_MB,
     .maximum = HASH_ANNOUNCED_MAXIMUM_MB,
     .appliedMinimum = HASH_MINIMUM_MB,
     .appliedMaximum = HASH_MAXIMUM_MB,
     .reading = OptionReading::CLAMPED,
     .setNumber = setHashMegabytes,
     .timing = OptionTiming::AFTER_SEARCH},
    {.name = "NalimovPath",
     .type = OptionType::STRING,
     .defaultText = "<empty>",
     .setText = loadTablebasePath,
     .timing = OptionTiming::AFTER_SEARCH},
    {.name = "NalimovCache",
     .type = OptionType::SPIN,
     .defaultValue = DEFAULT_TABLEBASE_CACHE_MB,
     .minimum = TABLEBASE_CACHE_MINIMUM_MB,
     .maximum = TABLEBASE_CACHE_MAXIMUM_MB,
     .appliedMinimum = TABLEBASE_CACHE_MINIMUM_MB,
     .appliedMaximum = TABLEBASE_CACHE_MAXIMUM_MB,
     .reading = OptionReading::ZERO_MEANS_OFF,
     .setNumber = setCacheMegabytes,
     .timing = OptionTiming::AFTER_SEARCH},
    {.name = "Ponder", .type = OptionType::CHECK, .defaultValue = 1},
    {.name = "Number Of Threads",
     .type = OptionType::SPIN,
     .defaultValue = DEFAULT_THREAD_COUNT,
     .minimum = 1,
     .maximum = MAX_THREADS,
     .appliedMinimum = 1,
     .appliedMaximum = MAX_THREADS,
     .reading = OptionReading::DEFAULT_ON_ZERO,
     .setNumber = setNumberOfThreads,
     .timing = OptionTiming::AFTER_SEARCH},
    valueOption("Value Pawn Opening", &valuePawnOpening, DEFAULT_VALUE_PAWN_OPENING),
    valueOption("Value Pawn Endgame", &valuePawnEndgame, DEFAULT_VALUE_PAWN_ENDGAME),
    valueOption("Value Knight Opening", &valueKnightOpening, DEFAULT_VALUE_KNIGHT_OPENING),
    valueOption("Value Knight Endgame", &valueKnightEndgame, DEFAULT_VALUE_KNIGHT_ENDGAME),
    valueOption("Value Bishop Opening", &valueBishopOpening, DEFAULT_VALUE_BISHOP_OPENING),
    valueOption("Value Bishop Endgame", &valueBishopEndgame, DEFAULT_VALUE_BISHOP_ENDGAME),
    valueOption("Value Rook Opening", &valueRookOpening, DEFAULT_VALUE_ROOK_OPENING),
    valueOption("Value Rook Endgame", &valueRookEndgame, DEFAULT_VALUE_ROOK_ENDGAME),
    valueOption("Value Queen Opening", &valueQueenOpening, DEFAULT_VALUE_QUEEN_OPENING),
    valueOption("Value Queen Endgame", &valueQueenEndgame, DEFAULT_VALUE_QUEEN_ENDGAME),
    valueOption("Value Bishop pair Opening", &valueBishopPairOpening, DEFAULT_VALUE_BISHOP_PAIR_OPENING),
    valueOption("Value Bishop pair Endgame", &valueBishopPairEndgame, DEFAULT_VALUE_BISHOP_PAIR_ENDGAME),
    {.name = "Threat Limit",
     .type = OptionType::SPIN,
     .defaultValue = DEFAULT_THREAT_LIMIT,
     .minimum = 1,
     .maximum = 600,
     .appliedMinimum = 1,
     .appliedMaximum = 1100,
     .reading = OptionReading::DEFAULT_ON_ZERO,
     .variable = &threatLimit},
};

// Counted at compile time from the table itself, so a new AFTER_SEARCH row enlarges the queue by
// itself. At present Hash, NalimovPath, NalimovCache and Number Of Threads wait, which makes 4.
constexpr int WAITING_OPTION_COUNT = int(
    std::count_if(std::begin(optionTable), std::end(optionTable),
                  [](const UciOption& option) { return option.timing == OptionTiming::AFTER_SEARCH; }));

// Option changes kept while a search runs, in the order of their first arrival.
struct QueuedOption {
    // Points into optionTable, which lives as long as the program; queueOption compares this
    // address to recognise a repeated option.
    const UciOption* option;
    // A copy of the text, since the caller's buffer is a local of handleSetoptionCommand and is
    // gone when the queue is applied.
    char value[OPTION_WORD_SIZE];
};
QueuedOption queuedOptions[WAITING_OPTION_COUNT];
// Slots 0 to queuedOptionCount - 1 hold waiting changes; what lies beyond is stale.
int queuedOptionCount;

// A decimal integer with optional white space and sign; no digits give 0.
// Saturates instead of overflowing.
long long readDecimal(const char* text) { return strtoll(text, nullptr, 10); }

// Copies at most count characters of text into a 256-byte buffer.
void copyCut(char* out, const char* text, std::size_t count)
{
    // Leaves room for the terminator. memcpy does not stop at the end of a string, so count must
    // not reach past the end of text.
    if (count > OPTION_WORD_SIZE - 1) count = OPTION_WORD_SIZE - 1;
    memcpy(out, text, count);
    out[count] = '\0';
}

// No digits or 0 give the default when the range excludes 0; otherwise the
// number clamped to the range.
int parseIntOption(const char* value, int minimum, int defaultValue, int maximum)
{
    const long long n = readDecimal(value);
    // With a range of 1 to 1100, "0" and "abc" give the default, "5000" gives 1100 and "-5" gives
    // 1, since a negative number is clamped and not replaced by the default.
    if (n == 0 && minimum > 0) return defaultValue;
    return clampToInt(n, minimum, maximum);
}

int readOptionNumber(const UciOption& option, const char* value)
{
    switch (option.reading) {
    case OptionReading::DEFAULT_ON_ZERO:
        return parseIntOption(value, option.appliedMinimum, option.defaultValue, option.appliedMaximum);
    // Text without digits reads as 0 and so gives the minimum, not the default: Hash "abc" sets 8,
    // not 16.
    case OptionReading::CLAMPED: return clampToInt(readDecimal(value), option.appliedMinimum, option.appliedMaximum);
    case OptionReading::ZERO_MEANS_OFF: {
        const long long n = readDecimal(value);
        // Zero has to be caught before the clamp, which would raise it to 1. For NalimovCache "0"
        // stays 0, "-3" gives 1 and "100" gives 64.
        return n == 0 ? 0 : clampToInt(n, option.appliedMinimum, option.appliedMaximum);
    }
    case OptionReading::TEXT: break;
    }
    return 0;
}

void applyOption(const UciOption& option, const char* value)
{
    // Must come before the TEXT test below: NalimovPath has the reading TEXT as well and would
    // otherwise be dropped.
    if (option.setText != nullptr) {
        option.setText(value);
        return;
    }
    // Ponder ends here: it has neither setter nor variable, so its value changes nothing.
    if (option.reading == OptionReading::TEXT) return;
    const int number = readOptionNumber(option, value);
    // An AT_ONCE option gets here even while a search runs, so the variable is written with
    // storeRelaxed and not by plain assignment.
    if (option.variable != nullptr) storeRelaxed(*option.variable, number);
    if (option.setNumber != nullptr) option.setNumber(number);
}

// A change that waits: a second change of the same option replaces the value
// and keeps the place of the first.
void queueOption(const UciOption& option, const char* value)
{
    // Hash 64, Number Of Threads 2, then Hash 128 leave two slots: Hash 128 first, Number Of
    // Threads 2 second.
    int slot = 0;
    while (slot < queuedOptionCount && queuedOptions[slot].option != &option) ++slot;
    if (slot == WAITING_OPTION_COUNT) return;  // one slot per option that waits: never full
    if (slot == queuedOptionCount) ++queuedOptionCount;
    queuedOptions[slot].option = &option;
    snprintf(queuedOptions[slot].value, OPTION_WORD_SIZE, "%s", value);
}

}  // namespace

// Compares in 64 bits and narrows afterwards. Narrowed first, 4294967297 would turn into 1; here
// it gives maximum. std::clamp requires minimum <= maximum.
int clampToInt(long long n, int minimum, int maximum) { return int(std::clamp<long long>(n, minimum, maximum)); }

std::span<const UciOption> uciOptions() { return optionTable; }

const UciOption* findUciOption(const char* name)
{
    // No row has an empty name, so the empty name that splitSetoption leaves for an incomplete
    // line finds nothing.
    for (const UciOption& option : optionTable) {
        if (strcmp(name, option.name) == 0) return &option;
    }
    return nullptr;
}

void sendSpinOption(const char* name, int defaultValue, int minimum, int maximum)
{
    sendUciLine("option name %s type spin default %d min %d max %d", name, defaultValue, minimum, maximum);
}

void sendOptionList()
{
    for (const UciOption& option : optionTable) {
        switch (option.type) {
        case OptionType::SPIN: sendSpinOption(option.name, option.defaultValue, option.minimum, option.maximum); break;
        case OptionType::STRING:
            sendUciLine("option name %s type string default %s", option.name, option.defaultText);
            break;
        case OptionType::CHECK:
            sendUciLine("option name %s type check default %s", option.name, option.defaultValue ? "true" : "false");
            break;
        }
    }
}

void splitSetoption(const char* line, char* name, char* value)
{
    // Both results are emptied before the early returns, so the caller can read them whatever the
    // line holds.
    name[0] = '\0';
    value[0] = '\0';
    const char* nameWord = findKeyword(line, "name");
    if (nameWord == nullptr) return;
    // The search starts behind the four letters of "name", so a "value" standing earlier in the
    // line does not count.
    const char* valueWord = findKeyword(nameWord + 4, "value");
    if (valueWord == nullptr) return;
    // The name lies between the blank after "name" and the blank before "value".
    const char* first = nameWord + 5;
    // In "setoption name Hash value 64" first is offset 15 and last is offset 19, which gives the
    // 4 characters of "Hash".
    const char* last = valueWord - 1;
    // In "name value 5" last lies one before first. Without this test the negative difference
    // would become a huge size_t, and copyCut would copy 255 characters from there.
    if (last > first) {
        copyCut(name, first, std::size_t(last - first));
    }
    getFirstWord(valueWord + 5, value, OPTION_WORD_SIZE);
}

void handleSetoptionCommand(const char* line, bool searchRunning)
{
    char name[OPTION_WORD_SIZE];
    char value[OPTION_WORD_SIZE];
    splitSetoption(line, name, value);
    const UciOption* option = findUciOption(name);
    // An unknown name is dropped silently.
    if (option == nullptr) return;
    if (option->timing == OptionTiming::AFTER_SEARCH) {
        if (searchRunning) {
            queueOption(*option, value);
            return;
        }
        // The threads of a search that has reported its end may still use
        // what the change replaces.
        waitForSearchThreadsReleasingOutput();
    }
    applyOption(*option, value);
}

void applyQueuedOptions()
{
    // With nothing waiting, the output lock is not released and no thread is joined.
    if (queuedOptionCount == 0) return;
    // Must precede the loop, as the setters replace what a finishing search thread may still use.
    waitForSearchThreadsReleasingOutput();
    for (int i = 0; i < queuedOptionCount; ++i) {
        applyOption(*queuedOptions[i].option, queuedOptions[i].value);
    }
    // Empties the queue, so that these changes are not applied again after the next search.
    queuedOptionCount = 0;
}
