#ifndef CORVINA_TOOLS_SUPPORT_UCI_REFEREE_H
#define CORVINA_TOOLS_SUPPORT_UCI_REFEREE_H

// The referee of engine games driven through UCI: keeps the game with our own
// board code, tests each move for legality, adjudicates the end of a game, and
// checks that every line an engine writes is well-formed UCI.

#include <cctype>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/legality.h"
#include "corvina.h"
#include "frontend/game_record.h"
#include "frontend/uci.h"

enum class GameEnd { NONE, CHECKMATE, STALEMATE, FIFTY_MOVES, REPETITION, MATERIAL, MOVE_LIMIT, FORFEIT };

inline const char* gameEndName(GameEnd end)
{
    switch (end) {
    case GameEnd::NONE: return "unfinished";
    case GameEnd::CHECKMATE: return "checkmate";
    case GameEnd::STALEMATE: return "stalemate";
    case GameEnd::FIFTY_MOVES: return "50-move rule";
    case GameEnd::REPETITION: return "threefold repetition";
    case GameEnd::MATERIAL: return "insufficient material";
    case GameEnd::MOVE_LIMIT: return "move limit";
    case GameEnd::FORFEIT: return "forfeit";
    }
    return "?";
}

// One game: the record, the coordinate moves played, and the position keys.
struct RefereeGame {
    GameRecord record{};
    std::string startFen;  // empty: the initial position
    std::vector<std::string> moves;
    std::vector<UINT64> keys;  // key of every position so far, the current one last
    SearchThread* scratch = nullptr;
    HistoryTable* history = nullptr;  // the legal-move generator orders by history

    RefereeGame()
    {
        scratch = new SearchThread{};
        history = new HistoryTable{};
        scratch->historyTable = history;
        scratch->historyTried = history;
        scratch->historySuccess = history;
    }
    ~RefereeGame()
    {
        clearGameRecord(&record);
        delete scratch;
        delete history;
    }
    RefereeGame(const RefereeGame&) = delete;
    RefereeGame& operator=(const RefereeGame&) = delete;
};

inline const Position& currentPosition(RefereeGame& game)
{
    loadGamePosition(game.scratch, &game.record);
    return game.scratch->position;
}

// False when the FEN is refused.
inline bool startRefereeGame(RefereeGame& game, const std::string& fen)
{
    clearGameRecord(&game.record);
    game.moves.clear();
    game.keys.clear();
    game.startFen = fen;
    if (!fen.empty()) {
        if (fen.size() >= GAME_TAG_SIZE) return false;
        Position check{};
        if (parseFen(fen.c_str(), &check) != 0) return false;
        strcpy(game.record.SetUp, "1");
        strcpy(game.record.FEN, fen.c_str());
    }
    game.keys.push_back(currentPosition(game).hashValue);
    return true;
}

// Plays a coordinate move; false when it is malformed or not legal.
inline bool playRefereeMove(RefereeGame& game, const std::string& word)
{
    if (!isCoordinateMove(word.c_str()) || word.size() > 5) return false;
    const Move move = parseUciMove(word.c_str());
    // A promotion letter on a move that is no promotion is malformed.
    if (word.size() == 5 && getPromotion(move) == 0) return false;
    if (appendGameMove(&game.record, move) != 0) return false;
    game.moves.push_back(word);
    game.keys.push_back(currentPosition(game).hashValue);
    return true;
}

// "position ..." for a start FEN (empty: the initial position) and moves.
inline std::string positionCommand(const std::string& startFen, const std::vector<std::string>& moves)
{
    std::string text = startFen.empty() ? "position startpos" : "position fen " + startFen;
    if (!moves.empty()) {
        text += " moves";
        for (const std::string& move : moves) text += " " + move;
    }
    return text;
}

// "position ..." for the game so far.
inline std::string positionCommand(const RefereeGame& game) { return positionCommand(game.startFen, game.moves); }

inline bool hasInsufficientMaterial(const Position& position)
{
    int minors[2] = {0, 0};
    int bishopsOnColour[2][2] = {{0, 0}, {0, 0}};
    for (int square = 0; square < 64; ++square) {
        const int piece = position.board[square];
        if (piece == NO_PIECE || pieceType(piece) == KING) continue;
        if (pieceType(piece) != KNIGHT && pieceType(piece) != BISHOP) return false;
        ++minors[pieceColor(piece)];
        if (pieceType(piece) == BISHOP) ++bishopsOnColour[pieceColor(piece)][(fileOf(square) + rankOf(square)) & 1];
    }
    const int total = minors[0] + minors[1];
    if (total <= 1) return true;
    // Only bishops, all on squares of one colour.
    const int bishops = bishopsOnColour[0][0] + bishopsOnColour[0][1] + bishopsOnColour[1][0] + bishopsOnColour[1][1];
    if (bishops == total) {
        return bishopsOnColour[0][0] + bishopsOnColour[1][0] == 0 || bishopsOnColour[0][1] + bishopsOnColour[1][1] == 0;
    }
    return false;
}

// How the game stands after the last move; winner is set for a checkmate
// (the side that gave it).
inline GameEnd adjudicate(RefereeGame& game, Color* winner)
{
    const Position position = currentPosition(game);
    static thread_local MovePicker legal;
    SearchThread* thread = game.scratch;
    generateLegalMoves(*thread, legal);
    if (legal.count == 0) {
        if (!isNotInCheck(position)) {
            *winner = getOpponent(position.activeColor);
            return GameEnd::CHECKMATE;
        }
        return GameEnd::STALEMATE;
    }
    if (position.halfMoveClock >= 100) return GameEnd::FIFTY_MOVES;
    int seen = 0;
    for (UINT64 key : game.keys) seen += key == game.keys.back() ? 1 : 0;
    if (seen >= 3) return GameEnd::REPETITION;
    if (hasInsufficientMaterial(position)) return GameEnd::MATERIAL;
    return GameEnd::NONE;
}

// --- line checks -----------------------------------------------------------

// The move word of a "bestmove" line.
inline std::string bestMoveOf(const std::string& line)
{
    const std::size_t end = line.find(' ', 9);
    return line.size() > 9 ? line.substr(9, end == std::string::npos ? std::string::npos : end - 9) : "";
}

inline bool isUciMoveText(const std::string& word)
{
    if (word.size() != 4 && word.size() != 5) return false;
    if (!isCoordinateMove(word.c_str())) return false;
    return word.size() == 4 || strchr("nbrq", word[4]) != nullptr;
}

inline bool isInteger(const std::string& word, bool allowNegative = true)
{
    std::size_t i = 0;
    if (allowNegative && !word.empty() && word[0] == '-') i = 1;
    if (i >= word.size()) return false;
    for (; i < word.size(); ++i)
        if (!isdigit(static_cast<unsigned char>(word[i]))) return false;
    return true;
}

// Empty when the line is well-formed protocol output as the UCI standard
// defines it, else what is wrong with it.
inline std::string checkEngineLine(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    if (words.empty()) return "empty line";
    if (line.find('\r') != std::string::npos) return "carriage return";
    const std::string& command = words[0];
    if (command == "bestmove") {
        if (words.size() != 2 && words.size() != 4) return "bestmove with " + std::to_string(words.size()) + " words";
        if (words[1] != "0000" && !isUciMoveText(words[1])) return "bestmove move " + words[1];
        if (words.size() == 4 && (words[2] != "ponder" || !isUciMoveText(words[3]))) return "bad ponder part";
        return "";
    }
    if (command == "readyok" || command == "uciok") return words.size() == 1 ? "" : "extra words";
    if (command == "id" || command == "option") return "";
    if (command != "info") return "unknown line";
    if (words.size() < 2) return "empty info";
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& key = words[i];
        if (key == "string") return "";  // the rest is free text
        if (key == "pv") {
            if (i + 1 >= words.size()) return "pv without moves";
            for (std::size_t j = i + 1; j < words.size(); ++j)
                if (!isUciMoveText(words[j])) return "pv holds " + words[j];
            return "";
        }
        if (key == "score") {
            if (i + 2 >= words.size()) return "score without value";
            if (words[i + 1] != "cp" && words[i + 1] != "mate") return "score kind " + words[i + 1];
            if (!isInteger(words[i + 2])) return "score value " + words[i + 2];
            i += 2;
            if (i + 1 < words.size() && (words[i + 1] == "lowerbound" || words[i + 1] == "upperbound")) ++i;
            continue;
        }
        if (key == "currmove") {
            if (i + 1 >= words.size() || !isUciMoveText(words[i + 1])) return "bad currmove";
            ++i;
            continue;
        }
        static const char* const numeric[] = {"depth",    "seldepth", "time",   "nodes",  "multipv", "currmovenumber",
                                              "hashfull", "nps",      "tbhits", "sbhits", "cpuload"};
        bool known = false;
        for (const char* name : numeric) known = known || key == name;
        if (!known) return "unknown info field " + key;
        if (i + 1 >= words.size() || !isInteger(words[i + 1], false)) return "field " + key + " without a number";
        ++i;
    }
    return "";
}

#endif
