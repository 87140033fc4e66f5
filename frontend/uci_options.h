#ifndef CORVINA_FRONTEND_UCI_OPTIONS_H
#define CORVINA_FRONTEND_UCI_OPTIONS_H

#include <cstddef>
#include <span>

// The engine's UCI options. The option variables themselves, with the
// built-in defaults that the rows announce, are declared in corvina.h (the
// Value options and threatLimit) and by the search (numberOfThreads).

constexpr std::size_t OPTION_WORD_SIZE = 256;  // name and value: 255 characters at most

// The ranges of the options that allocate memory, as announced and as
// "setoption" clamps them. The announcement is the same on every target; a
// 32-bit process cannot map a table of several GiB, so its Hash maximum is
// lower.
constexpr int HASH_MINIMUM_MB = 8;
constexpr int HASH_ANNOUNCED_MAXIMUM_MB = 4096;
constexpr int HASH_MAXIMUM_MB = sizeof(void*) >= 8 ? HASH_ANNOUNCED_MAXIMUM_MB : 1024;
constexpr int TABLEBASE_CACHE_MINIMUM_MB = 1;
constexpr int TABLEBASE_CACHE_MAXIMUM_MB = 64;

// value * (100 + percent) / 100, rounded toward zero.
constexpr int scaleByPercent(int value, int percent) { return value * (100 + percent) / 100; }

enum class OptionType { SPIN, STRING, CHECK };

// How "setoption" turns the value text into the number it stores.
enum class OptionReading {
    TEXT,             // string and check options: the text is passed on, or ignored
    DEFAULT_ON_ZERO,  // parseIntOption: no digits or 0 give the default
    CLAMPED,          // clamped to the applied range, 0 included
    ZERO_MEANS_OFF,   // no digits or 0 give 0, other numbers are clamped
};

// When a change applies: at once, or, while a search runs, once it has ended
// (the change replaces tables or the thread count that the search uses).
enum class OptionTiming { AT_ONCE, AFTER_SEARCH };

// One row of the option table: the announcement, how "setoption" reads the
// value, where it goes and when. A row with neither a variable nor a setter
// is only announced.
struct UciOption {
    const char* name;
    OptionType type;
    int defaultValue = 0;               // spin default; check: nonzero announces "true"
    const char* defaultText = nullptr;  // string default
    int minimum = 0;                    // announced range
    int maximum = 0;
    int appliedMinimum = 0;  // the range "setoption" clamps to
    int appliedMaximum = 0;
    OptionReading reading = OptionReading::TEXT;
    int* variable = nullptr;                 // receives the number,
    void (*setNumber)(int) = nullptr;        // or the setter does,
    void (*setText)(const char*) = nullptr;  // or the setter gets the value text
    OptionTiming timing = OptionTiming::AT_ONCE;
};

// The rows in the order of the announcement.
std::span<const UciOption> uciOptions();
// The row of exactly that name (case and blanks count), or nullptr.
const UciOption* findUciOption(const char* name);

// "option name %s type spin default %d min %d max %d".
void sendSpinOption(const char* name, int defaultValue, int minimum, int maximum);
// The option lines of the answer to "uci", one for each row of the table in
// its order, with the built-in defaults.
void sendOptionList();

// Name and value of a "setoption" line, each cut to 255 characters; both
// empty unless "name" and then "value" occur as words.
void splitSetoption(const char* line, char* name, char* value);

// A number read in 64 bits, saturated to minimum..maximum. The loop reads the
// numbers of "go" with it too.
int clampToInt(long long n, int minimum, int maximum);

// "setoption" from the line to its effect; no answer is sent. A change of
// tables or of the thread count is kept while a search runs (searchRunning),
// so that the loop still reads "stop", and applies once the search has ended;
// other options apply at once. Called, like every command, with the output
// lock held.
void handleSetoptionCommand(const char* line, bool searchRunning);
// Applies the changes kept during the search that has ended, in the order in
// which the options first arrived, each with its latest value; the loop calls
// it before the next command once the search has ended. Joins the search
// threads first, releasing the output lock meanwhile.
void applyQueuedOptions();

#endif
