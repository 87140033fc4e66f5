/*
 * Splits, trims, searches and wraps NUL-terminated text, and builds growing heap strings. One of
 * the two init functions must fill a GrowString before the append functions run, since appending
 * reads its start, end and capacity. Both appends reserve room first and then write at `end`,
 * which stays on the terminating NUL. Pointers into the buffer go stale when an append has to
 * enlarge it.
 */
#include "board/text_tools.h"

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Callers of the heap helpers rely on getting a buffer, so running out of
// memory ends the program with a message rather than returning null.
[[noreturn]] void failAllocation()
{
    fputs("*** Out of memory.\n", stderr);
    exit(1);
}

// Callers here pass at least 1, so null does mean failure; malloc(0) may return null on success.
void* allocateOrDie(std::size_t size)
{
    void* block = malloc(size);
    if (block == nullptr) {
        failAllocation();
    }
    return block;
}

// Makes room for `needed` bytes, doubling so that appends stay amortised.
void reserveGrowString(GrowString* g, std::size_t needed)
{
    if (needed <= g->capacity) {
        return;
    }
    // Keeps the doubled size within the 32-bit capacity field.
    if (needed > UINT32_MAX / 2) {
        failAllocation();
    }
    // Measured before realloc, which may move the block and leave `end` dangling.
    std::size_t length = static_cast<std::size_t>(g->end - g->start);
    std::uint32_t capacity = static_cast<std::uint32_t>(2 * needed);
    char* block = static_cast<char*>(realloc(g->start, capacity));
    if (block == nullptr) {
        failAllocation();
    }
    g->start = block;
    g->end = block + length;
    g->capacity = capacity;
}

}  // namespace

// The cast matters where char is signed: isspace is undefined for negative values other than EOF.
bool isWhitespace(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

char* findKeyword(const char* text, const char* keyword)
{
    const std::size_t k = strlen(keyword);
    const char* textEnd = text + strlen(text);
    const char* from = text;
    while (true) {
        const char* p = strstr(from, keyword);
        if (p == nullptr) {
            return nullptr;
        }
        // With "go" in "ago go", the hit at 1 fails because 'a' precedes it; the search resumes at
        // 1 + 2 + 1 = 4 and matches there. For a keyword without white space the skip loses
        // nothing, as no word can start inside the rejected hit.
        if ((p == text || isWhitespace(p[-1])) && (p[k] == '\0' || isWhitespace(p[k]))) {
            return const_cast<char*>(p);
        }
        // Go on behind this occurrence and the character after it, while a whole
        // keyword still fits.
        if (static_cast<std::size_t>(textEnd - p) < 2 * k + 1) {
            return nullptr;
        }
        from = p + k + 1;
    }
}

const char* getFirstWord(const char* text, char* word, std::size_t size)
{
    while (*text != '\0' && isWhitespace(*text)) ++text;
    std::size_t n = 0;
    while (*text != '\0' && !isWhitespace(*text)) {
        // Characters that do not fit are dropped but still passed over, so the result points
        // behind the whole word.
        if (n + 1 < size) word[n++] = *text;
        ++text;
    }
    if (size > 0) word[n] = '\0';
    return text;
}

void trimWhitespace(char* s)
{
    if (*s == '\0') {
        return;
    }
    char* first = s;
    while (*first != '\0' && isWhitespace(*first)) {
        ++first;
    }
    if (first != s) {
        // The ranges overlap, hence memmove; the + 1 brings the NUL along.
        memmove(s, first, strlen(first) + 1);
    }
    char* last = s + strlen(s);
    while (last > s && isWhitespace(last[-1])) {
        *--last = '\0';
    }
}

char* copyUntilAny(const char* s, const char* delimiters)
{
    // Without a delimiter this is the full length, so all of s is copied.
    const std::size_t length = strcspn(s, delimiters);
    char* copy = static_cast<char*>(allocateOrDie(length + 1));
    memcpy(copy, s, length);
    copy[length] = '\0';
    return copy;
}

void wrapText(char* s, int width)
{
    if (width < 0) {
        width = 0;
    }
    const std::size_t w = static_cast<std::size_t>(width);
    char* const textEnd = s + strlen(s);
    char* line = s;
    while (static_cast<std::size_t>(textEnd - line) > w) {
        // Looking at index w itself lets a line hold exactly w characters: "aaa bbb ccc" at width
        // 7 breaks at index 7.
        char* cut = line + w;
        while (cut > line && !isWhitespace(*cut)) {
            --cut;
        }
        if (isWhitespace(*cut)) {
            *cut = '\n';
            line = cut + 1;
            continue;
        }
        // One word fills the whole width: break after it.
        cut = line;
        while (*cut != '\0' && !isWhitespace(*cut)) {
            ++cut;
        }
        if (*cut == '\0') {
            return;
        }
        *cut = '\n';
        line = cut + 1;
    }
}

GrowString* initGrowString(GrowString* g)
{
    g->capacity = 256;
    g->start = static_cast<char*>(allocateOrDie(g->capacity));
    g->start[0] = '\0';
    g->end = g->start;
    return g;
}

GrowString* initGrowStringFromRange(GrowString* g, const char* first, const char* last)
{
    const std::size_t length = last >= first ? static_cast<std::size_t>(last - first) + 1 : 0;
    if (length + 1 > UINT32_MAX) {
        failAllocation();
    }
    // No spare room: the first non-empty append reallocates.
    g->capacity = static_cast<std::uint32_t>(length + 1);
    g->start = static_cast<char*>(allocateOrDie(g->capacity));
    memcpy(g->start, first, length);
    g->start[length] = '\0';
    g->end = g->start + length;
    return g;
}

GrowString* appendToGrowString(GrowString* g, const char* text)
{
    const std::size_t n = strlen(text);
    // The text must not lie in g's own buffer, which this call may free.
    reserveGrowString(g, static_cast<std::size_t>(g->end - g->start) + n + 1);
    memcpy(g->end, text, n + 1);
    g->end += n;
    return g;
}

GrowString* appendFormatToGrowString(GrowString* g, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list measure;
    // The measuring pass consumes its argument list, so the writing pass needs one of its own.
    va_copy(measure, args);
    const int n = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // An empty result or a formatting error leaves the string unchanged.
    if (n > 0) {
        const std::size_t length = static_cast<std::size_t>(g->end - g->start);
        reserveGrowString(g, length + static_cast<std::size_t>(n) + 1);
        vsnprintf(g->end, g->capacity - length, format, args);
        g->end += n;
    }
    va_end(args);
    return g;
}
