/*
 * Turns positions, moves, scores, times and node counts into readable text for the log and the
 * batch tools. The format routines write into a buffer supplied by the caller and bound their
 * output with snprintf; the print routines wrap them with a local buffer of the matching size
 * constant.
 */
#include "frontend/text_format.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "board/output.h"
#include "frontend/search_output.h"

void formatBoard(const Position* position, char* out, std::size_t size)
{
    char text[BOARD_TEXT_SIZE];
    char* p = text;
    // Rank 8 is written first, so White's side is at the bottom.
    for (int rank = 7; rank >= 0; --rank) {
        for (int file = 0; file < 8; ++file) {
            const int piece = position->board[makeSquare(file, rank)];
            // The range check guards the table index. A zero symbol also becomes '?', since a zero
            // byte would end the text early.
            const char symbol = piece >= 0 && piece < 16 ? boardSymbols[piece] : '?';
            *p++ = symbol != 0 ? symbol : '?';
        }
        *p++ = '\n';
    }
    strcpy(p, position->activeColor == WHITE ? "White to move" : "Black to move");
    snprintf(out, size, "%s", text);
}

void printBoard(const Position* position)
{
    char text[BOARD_TEXT_SIZE];
    formatBoard(position, text, sizeof text);
    logLine("%s\n", text);
}

// Only a terminal has someone to press RETURN; from a pipe or a file the
// caller goes on (or ends) at once.
void waitForReturn()
{
    // Flushed before the terminal test, so pending output appears even when there is no wait.
    fflush(stdout);
    if (isatty(STDIN_FILENO) == 0) {
        return;
    }
    printOut("\nProgram halted. Hit RETURN to continue.");
    fflush(stdout);
    (void)getchar();
}

void printBoardAndWait(const Position* position)
{
    printBoard(position);
    waitForReturn();
}

void formatMoveDashed(Move move, char* out, std::size_t size)
{
    char from[3];
    char to[3];
    formatSquare(getFrom(move), from);
    formatSquare(getTo(move), to);
    const int promotion = getPromotion(move);
    if (promotion == 0) {
        snprintf(out, size, "%s-%s", from, to);
    } else {
        // A zero letter would cut the text short at "=".
        const char letter = pieceLetters[promotion] != 0 ? pieceLetters[promotion] : '?';
        snprintf(out, size, "%s-%s=%c", from, to, letter);
    }
}

void printMoveAndScore(Move move)
{
    char text[DASHED_MOVE_SIZE];
    formatMoveDashed(move, text, sizeof text);
    printOut("%s (%d)\n", text, getMoveScore(move));
}

void formatScore(int score, char* out, std::size_t size)
{
    // The threshold itself still prints in pawns, as 295.00. MATE_SCORE - 3 gives (3 + 1) / 2,
    // hence "#2". movesToMate carries no sign, so the losing branch writes the minus itself.
    if (score > MATE_TEXT_THRESHOLD) {
        snprintf(out, size, "#%d", movesToMate(score));
    } else if (score < -MATE_TEXT_THRESHOLD) {
        snprintf(out, size, "-#%d", movesToMate(score));
    } else {
        snprintf(out, size, "%.2f", score / 100.0);
    }
}

void formatClockTime(long seconds, char* out, std::size_t size)
{
    // 3725 seconds give 01:02:05. Hours do not wrap at 24.
    snprintf(out, size, "%02ld:%02ld:%02ld", seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

void formatThousands(UINT64 value, char* out, std::size_t size)
{
    char digits[24];
    const int n = snprintf(digits, sizeof digits, "%" PRIu64, value);
    char text[THOUSANDS_TEXT_SIZE];
    // One comma per full group of three after the first digit: 7 digits need 9 characters, 6
    // digits need 7.
    const int length = n + (n - 1) / 3;
    text[length] = '\0';
    int write = length - 1;
    int copied = 0;
    for (int read = n - 1; read >= 0; --read) {
        text[write--] = digits[read];
        // Filling runs from the right; read > 0 prevents a leading comma, so 123456 becomes
        // 123,456.
        if (++copied % 3 == 0 && read > 0) {
            text[write--] = ',';
        }
    }
    snprintf(out, size, "%s", text);
}
