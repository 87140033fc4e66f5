#ifndef CORVINA_FRONTEND_UCI_OPTIONS_H
#define CORVINA_FRONTEND_UCI_OPTIONS_H

#include <cstddef>

// The engine's UCI options. The option variables themselves are declared in
// corvina.h (the Value options and threatLimit) and by the search
// (numberOfThreads).

constexpr std::size_t OPTION_WORD_SIZE = 256;  // name and value: 255 characters at most

// Announced ranges of the options that allocate memory. A 32-bit process
// cannot map a table of several GiB, so its Hash maximum is lower.
constexpr int HASH_MINIMUM_MB = 8;
constexpr int HASH_MAXIMUM_MB = sizeof(void*) >= 8 ? 4096 : 1024;
constexpr int TABLEBASE_CACHE_MINIMUM_MB = 1;
constexpr int TABLEBASE_CACHE_MAXIMUM_MB = 64;

// value * (100 + percent) / 100, rounded toward zero.
constexpr int scaleByPercent(int value, int percent) { return value * (100 + percent) / 100; }

// "option name %s type spin default %d min %d max %d".
void sendSpinOption(const char* name, int defaultValue, int minimum, int maximum);
// The 18 option lines of the answer to "uci", with the built-in defaults.
void sendOptionList();

// Name and value of a "setoption" line, each cut to 255 characters; both
// empty unless "name" and then "value" occur as words.
void splitSetoption(const char* line, char* name, char* value);
int parseIntOption(const char* value, int minimum, int defaultValue, int maximum);
int parseValueOption(const char* value, int defaultValue);

// Whether the option changes tables or the thread count that a running
// search uses; such a change must wait until the search has ended.
bool isSearchSensitiveOption(const char* name);

// Applies a "setoption" line (no answer is sent).
void handleSetoption(const char* line);
// Applies one option by its exact name; unknown names do nothing.
void applyOption(const char* name, const char* value);

#endif
