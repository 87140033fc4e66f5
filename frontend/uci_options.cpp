#include "frontend/uci_options.h"

#include <cstdlib>
#include <cstring>

#include "board/output.h"
#include "board/text_tools.h"
#include "corvina.h"
#include "frontend/uci.h"
#include "search/coordination.h"
#include "search/hash.h"
#include "tablebase/block_cache.h"
#include "tablebase/file_discovery.h"

namespace {

struct ValueOption {
    const char* name;
    int* variable;
    int defaultValue;
};

constexpr int VALUE_OPTION_COUNT = 12;
const ValueOption valueOptions[VALUE_OPTION_COUNT] = {
    {"Value Pawn Opening", &valuePawnOpening, 88},
    {"Value Pawn Endgame", &valuePawnEndgame, 112},
    {"Value Knight Opening", &valueKnightOpening, 321},
    {"Value Knight Endgame", &valueKnightEndgame, 352},
    {"Value Bishop Opening", &valueBishopOpening, 334},
    {"Value Bishop Endgame", &valueBishopEndgame, 352},
    {"Value Rook Opening", &valueRookOpening, 528},
    {"Value Rook Endgame", &valueRookEndgame, 560},
    {"Value Queen Opening", &valueQueenOpening, 1086},
    {"Value Queen Endgame", &valueQueenEndgame, 1120},
    {"Value Bishop pair Opening", &valueBishopPairOpening, 52},
    {"Value Bishop pair Endgame", &valueBishopPairEndgame, 67},
};

// A decimal integer with optional white space and sign; no digits give 0.
// Saturates instead of overflowing.
long long readDecimal(const char* text)
{
    return strtoll(text, nullptr, 10);
}

int clampToInt(long long n, int minimum, int maximum)
{
    if (n < minimum) return minimum;
    if (n > maximum) return maximum;
    return int(n);
}

// Copies at most count characters of text into a 256-byte buffer.
void copyCut(char* out, const char* text, std::size_t count)
{
    if (count > OPTION_WORD_SIZE - 1) count = OPTION_WORD_SIZE - 1;
    memcpy(out, text, count);
    out[count] = '\0';
}

} // namespace

void sendSpinOption(const char* name, int defaultValue, int minimum, int maximum)
{
    sendUciLine("option name %s type spin default %d min %d max %d", name, defaultValue, minimum, maximum);
}

void sendOptionList()
{
    sendUciLine("option name Hash type spin default 16 min 8 max 4096");
    sendUciLine("option name NalimovPath type string default <empty>");
    sendUciLine("option name NalimovCache type spin default 4 min 1 max 64");
    sendUciLine("option name Ponder type check default true");
    sendSpinOption("Number Of Threads", 1, 1, MAX_THREADS);
    for (const ValueOption& option : valueOptions) {
        sendSpinOption(option.name, option.defaultValue, scaleByPercent(option.defaultValue, -10),
                       scaleByPercent(option.defaultValue, 10));
    }
    sendSpinOption("Threat Limit", 20, 1, 600);
}

void splitSetoption(const char* line, char* name, char* value)
{
    name[0] = '\0';
    value[0] = '\0';
    const char* nameWord = findKeyword(line, "name");
    if (nameWord == nullptr) return;
    const char* valueWord = findKeyword(nameWord + 4, "value");
    if (valueWord == nullptr) return;
    // The name lies between the blank after "name" and the blank before "value".
    const char* first = nameWord + 5;
    const char* last = valueWord - 1;
    if (last > first) {
        copyCut(name, first, std::size_t(last - first));
    }
    getFirstWord(valueWord + 5, value, OPTION_WORD_SIZE);
}

int parseIntOption(const char* value, int minimum, int defaultValue, int maximum)
{
    const long long n = readDecimal(value);
    if (n == 0 && minimum > 0) return defaultValue;
    return clampToInt(n, minimum, maximum);
}

int parseValueOption(const char* value, int defaultValue)
{
    return parseIntOption(value, scaleByPercent(defaultValue, -10), defaultValue, scaleByPercent(defaultValue, 10));
}

bool isSearchSensitiveOption(const char* name)
{
    return strcmp(name, "Hash") == 0 || strcmp(name, "Number Of Threads") == 0 ||
           strcmp(name, "NalimovPath") == 0 || strcmp(name, "NalimovCache") == 0;
}

void handleSetoption(const char* line)
{
    char name[OPTION_WORD_SIZE];
    char value[OPTION_WORD_SIZE];
    splitSetoption(line, name, value);
    applyOption(name, value);
}

void applyOption(const char* name, const char* value)
{
    if (strcmp(name, "NalimovPath") == 0) {
        loadTablebases(value);
    } else if (strcmp(name, "NalimovCache") == 0) {
        // A value without digits asks for no cache at all, as the cache module reports.
        const long long n = readDecimal(value);
        const unsigned megabytes =
            n == 0 ? 0u : unsigned(clampToInt(n, TABLEBASE_CACHE_MINIMUM_MB, TABLEBASE_CACHE_MAXIMUM_MB));
        setTablebaseCache(megabytes);
    } else if (strcmp(name, "Hash") == 0) {
        setHashSize(clampToInt(readDecimal(value), HASH_MINIMUM_MB, HASH_MAXIMUM_MB));
    } else if (strcmp(name, "Number Of Threads") == 0) {
        setNumberOfThreads(parseIntOption(value, 1, 1, MAX_THREADS));
    } else if (strcmp(name, "Threat Limit") == 0) {
        threatLimit = parseIntOption(value, 1, 20, 1100);
    } else {
        for (const ValueOption& option : valueOptions) {
            if (strcmp(name, option.name) == 0) {
                *option.variable = parseValueOption(value, option.defaultValue);
                break;
            }
        }
    }
}
