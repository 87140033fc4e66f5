#include "frontend/pgn_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/fen.h"
#include "board/text_tools.h"
#include "frontend/game_record.h"
#include "frontend/san.h"
#include "search/coordination.h"

namespace {

// All zero and never written: the history table of the writer's scratch
// threads (the legal-move generator behind the mate mark reads one).
HistoryTable sanHistoryTable{};

// Tag name, value, the brackets, the quotes, the blank and the line feed.
constexpr std::size_t TAG_LINE_SIZE = GAME_TAG_SIZE + 32;

}  // namespace

char* writeTag(const char* name, const char* value, char* line)
{
    // An empty value gives an empty text, so writeTags can append each result without testing it.
    if (value[0] == '\0') {
        line[0] = '\0';
    } else {
        snprintf(line, TAG_LINE_SIZE, "[%.20s \"%.255s\"]\n", name, value);
    }
    return line;
}

char* writeTags(const GameRecord* game)
{
    GrowString text;
    initGrowString(&text);
    char line[TAG_LINE_SIZE];
    for (int i = 0; i < GAME_TAG_COUNT; ++i) {
        appendToGrowString(&text, writeTag(GAME_TAG_NAMES[i], gameTagField(game, i), line));
    }
    return text.start;
}

namespace {

// A comment is written in braces, as pgn-extract reads no ';' comments. The
// braces a ';' comment may hold become parentheses: a '}' would end the
// comment, and a '{' counts as one level deeper in the game index, so that a
// comment ending in "{" would hide the games behind it.
void appendComment(GrowString* text, const char* comment)
{
    appendToGrowString(text, " {");
    const std::size_t start = static_cast<std::size_t>(text->end - text->start);
    appendToGrowString(text, comment);
    for (char* c = text->start + start; c < text->end; ++c) {
        if (*c == '{') {
            *c = '(';
        } else if (*c == '}') {
            *c = ')';
        }
    }
    appendToGrowString(text, "}");
}

// One line with its alternatives, written nested: the alternatives of a move
// follow it in brackets, each one inside the text of the one before it, so
// that the reader chains them back in the same order.
void appendLine(GrowString* text, const MoveNode* first, SearchThread* scratch)
{
    bool numberBlack = true;
    for (const MoveNode* node = first; node != nullptr; node = node->next) {
        const Position& position = node->position;
        if (numberBlack && position.activeColor == BLACK) {
            appendFormatToGrowString(text, " %d...", position.moveNumber);
        }
        numberBlack = false;
        setupFromPosition(scratch, &position);
        char san[SAN_TEXT_SIZE];
        moveToSan(scratch, getNodeMove(node), san);
        if (position.activeColor == WHITE) {
            appendFormatToGrowString(text, " %d. %s", position.moveNumber, san);
        } else {
            appendFormatToGrowString(text, " %s", san);
        }
        if (node->nag != nullptr) {
            appendFormatToGrowString(text, " %s", node->nag);
        }
        if (node->comment != nullptr) {
            appendComment(text, node->comment);
        }
        if (node->variation != nullptr) {
            appendToGrowString(text, " (");
            const std::size_t start = static_cast<std::size_t>(text->end - text->start);
            appendLine(text, node->variation, scratch);
            // No blank after the bracket.
            if (text->start[start] == ' ') {
                memmove(text->start + start, text->start + start + 1,
                        static_cast<std::size_t>(text->end - text->start) - start);
                --text->end;
            }
            appendToGrowString(text, ")");
            numberBlack = true;
        }
    }
}

}  // namespace

// The text is wrapped once, as a whole, so that variations do not leave
// short lines behind.
char* writeMovetext(const MoveNode* first, const char* result)
{
    GrowString text;
    initGrowString(&text);
    SearchThread* scratch = newScratchThread();
    if (scratch == nullptr) {
        return text.start;
    }
    setupFromFen(scratch, INITIAL_POSITION_FEN);
    scratch->historyTable = &sanHistoryTable;
    scratch->historyTried = &sanHistoryTable;
    scratch->historySuccess = &sanHistoryTable;
    appendLine(&text, first, scratch);
    free(scratch);
    if (result[0] != '\0') {
        appendFormatToGrowString(&text, " %s", result);
    }
    // Every piece was appended with a blank before it, so the text starts with one. Both calls
    // work in place and leave text.end stale: nothing may be appended after them.
    trimWhitespace(text.start);
    wrapText(text.start, PGN_LINE_WIDTH);
    return text.start;
}

char* gameToText(const GameRecord* game)
{
    char* tags = writeTags(game);
    char* moves = writeMovetext(game->firstMove, game->Result);
    GrowString text;
    initGrowString(&text);
    // Each tag line brings its own line feed, so the one here makes the empty line.
    appendFormatToGrowString(&text, "%s\n%s", tags, moves);
    free(tags);
    free(moves);
    return text.start;
}

void gameFromPv(const SearchThread* thread, GameRecord* game)
{
    clearGameRecord(game);
    char fen[FEN_BUFFER_SIZE];
    writeFen(&thread->rootPosition, fen);
    snprintf(game->FEN, sizeof game->FEN, "%s", fen);
    snprintf(game->SetUp, sizeof game->SetUp, "1");
    const int length = std::min(8, thread->pv.length);
    for (int i = 0; i < length; ++i) {
        // A move that cannot be appended ends the game there; the moves before it stay.
        if (appendGameMove(game, thread->pv.moves[i]) != 0) {
            break;
        }
    }
}
