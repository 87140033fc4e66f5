#ifndef CORVINA_BOARD_TEXT_TOOLS_H
#define CORVINA_BOARD_TEXT_TOOLS_H

#include <cstddef>
#include <cstdint>

// A heap text that grows as text is appended; the holder frees `start`.
struct GrowString {
    char* start;
    char* end;               // the terminating NUL
    std::uint32_t capacity;  // buffer size in bytes
};

// White space as the C library classes it, for any byte value.
bool isWhitespace(char c);

// The first occurrence of keyword in text that stands as a whole word; nullptr if none.
char* findKeyword(const char* text, const char* keyword);

// The first white-space separated word of text into word (cut to size - 1
// characters); returns the text after the word.
const char* getFirstWord(const char* text, char* word, std::size_t size);

// Removes leading and trailing white space in place.
void trimWhitespace(char* s);

// A new heap string (caller frees) with the prefix of s before its first character in delimiters.
char* copyUntilAny(const char* s, const char* delimiters);

// Turns white space of s into newlines so that lines hold at most width characters
// wherever the words allow.
void wrapText(char* s, int width);

GrowString* initGrowString(GrowString* g);
// A copy of first..last inclusive; an empty text when last lies before first.
GrowString* initGrowStringFromRange(GrowString* g, const char* first, const char* last);
GrowString* appendToGrowString(GrowString* g, const char* text);
GrowString* appendFormatToGrowString(GrowString* g, const char* format, ...) __attribute__((format(printf, 2, 3)));

#endif
