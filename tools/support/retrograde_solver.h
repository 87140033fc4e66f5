// Retrograde solver for endings of two kings and at most two more men, with
// the distance to mate of every position. The king-and-pawn bitbase and the
// tablebase files are both written from it.
//
// A position after a capture or a promotion is judged by solving that ending
// too, so the solver also works out every ending a promotion or a capture
// leads to. Underpromotions are tried like any other move. En passant is
// handled where both sides have a pawn: a double step that allows an
// en-passant capture is worth for the mover no more than that capture leaves
// him.
//
// Values are signed bytes for the side to move, ordered like scores: a win in
// d plies is 127 - d, a loss in d plies d - 127 (-127: mated), 0 a draw. The
// value of a move is after() of the position it leads to.
#ifndef CORVINA_TOOLS_SUPPORT_RETROGRADE_SOLVER_H
#define CORVINA_TOOLS_SUPPORT_RETROGRADE_SOLVER_H

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/bitboard.h"

namespace retrograde {

constexpr int VALUE_MATED = -127;
constexpr std::int8_t VALUE_DRAW = 0;
constexpr std::int8_t VALUE_ILLEGAL = 127;    // no win takes 0 plies
constexpr std::int8_t VALUE_UNSOLVED = -128;  // also "no move of this kind"
constexpr int MAX_PLIES = 126;

constexpr int plies(int value) { return 127 - (value < 0 ? -value : value); }
constexpr bool isWin(int value) { return value > 0 && value != VALUE_ILLEGAL; }
constexpr bool isLoss(int value) { return value < 0 && value != VALUE_UNSOLVED; }
// The value for the mover of a move to a position of the given value.
constexpr int after(int value) { return value > 0 ? 1 - value : value < 0 ? -value - 1 : 0; }
// The value of a win (odd) or loss (even) in d plies.
constexpr int valueAtPlies(int d) { return d % 2 ? 127 - d : d - 127; }

// Extra men besides the two kings (piece codes), at most two.
struct Material {
    int count = 0;
    int piece[2] = {0, 0};
};

inline std::string materialName(const Material& m)
{
    static const char letters[16] = {'?', '?', '?', '?', 'K', 'k', 'R', 'r', 'N', 'n', 'B', 'b', 'P', 'p', 'Q', 'q'};
    std::string s = "Kk";
    for (int i = 0; i < m.count; ++i) s += letters[m.piece[i]];
    return s;
}

struct Table {
    Material material;
    int shift;  // bits of one placement (6 per man)
    std::vector<std::int8_t> value;
};

// A position: men 0 and 1 are the white and black kings.
struct State {
    int stm;
    int count;  // men on the board
    int square[4];
    int code[4];
};

// Every table solved so far, by name and by the code of its men.
struct Solver {
    std::map<std::string, std::unique_ptr<Table>> tables;
    const Table* tableByCode[1024] = {};
    bool quiet = false;  // no line per table on stderr
};

inline Solver& solver()
{
    static Solver instance;
    return instance;
}

inline std::uint32_t indexOf(const State& s)
{
    std::uint32_t index = std::uint32_t(s.stm);
    for (int i = 0; i < s.count; ++i) index = index << 6 | std::uint32_t(s.square[i]);
    return index;
}

inline Bitboard occupancy(const State& s)
{
    Bitboard occ = 0;
    for (int i = 0; i < s.count; ++i) occ |= squareBit[s.square[i]];
    return occ;
}

inline bool attacked(const State& s, Square target, int byColor, Bitboard occ)
{
    for (int i = 0; i < s.count; ++i)
        if ((s.code[i] & 1) == byColor && (getPieceAttacks(s.square[i], s.code[i], occ) & squareBit[target]))
            return true;
    return false;
}

inline bool legalPlacement(const State& s)
{
    for (int i = 0; i < s.count; ++i) {
        for (int j = 0; j < i; ++j)
            if (s.square[i] == s.square[j]) return false;
        if (pieceType(s.code[i]) == PAWN && (rankOf(s.square[i]) == 0 || rankOf(s.square[i]) == 7)) return false;
    }
    if (squareDistance[s.square[0]][s.square[1]] <= 1) return false;
    return !attacked(s, s.square[1 - s.stm], s.stm, occupancy(s));
}

// Removes man i (a capture); keeps the kings first and the others in order.
inline State without(const State& s, int i)
{
    State r = s;
    for (int j = i; j + 1 < s.count; ++j) {
        r.square[j] = s.square[j + 1];
        r.code[j] = s.code[j + 1];
    }
    --r.count;
    return r;
}

inline Material materialOf(const State& s)
{
    Material m;
    m.count = s.count - 2;
    for (int i = 0; i < m.count; ++i) m.piece[i] = s.code[2 + i];
    return m;
}

const Table& solve(const Material& material);

// Value of a legal position of any ending for its side to move.
inline int lookUp(const State& s)
{
    int code = (s.count - 2) << 8;
    for (int i = 2; i < s.count; ++i) code |= s.code[i] << (4 * (i - 2));
    const Table*& t = solver().tableByCode[code];
    if (!t) t = &solve(materialOf(s));
    return t->value[indexOf(s)];
}

// One legal move of the side to move: either a position of this table
// (successor) or a finished value for the mover (exitValue).
struct MoveResult {
    bool inTable;
    std::uint32_t successor;
    int exitValue;
    bool doubleStep;
    Square pawnTo;
};

// En-passant capture of the opponent after our double step to pawnTo, in
// state s (opponent to move). Returns the opponent's value of the capture, or
// VALUE_UNSOLVED when no legal capture exists.
inline int enPassantValue(const State& s, Square pawnTo)
{
    const int them = s.stm;
    for (int i = 2; i < s.count; ++i) {
        if (s.code[i] != WHITE_PAWN + them) continue;
        const Square from = s.square[i];
        if (rankOf(from) != rankOf(pawnTo) || fileDistance[from][pawnTo] != 1) continue;
        int victim = -1;
        for (int j = 2; j < s.count; ++j)
            if (s.square[j] == pawnTo) victim = j;
        State r = s;
        r.square[i] = them == WHITE ? pawnTo + 8 : pawnTo - 8;
        r = without(r, victim);
        if (attacked(r, r.square[them], 1 - them, occupancy(r))) continue;
        r.stm = 1 - them;
        return after(lookUp(r));
    }
    return VALUE_UNSOLVED;
}

// The squares the man of the given code on from moves to (own: the squares
// of its side's men).
inline Bitboard moveTargets(int code, Square from, Bitboard occ, Bitboard own)
{
    if (pieceType(code) != PAWN) return getPieceAttacks(from, code, occ) & ~own;
    const int us = code & 1;
    Bitboard targets = pieceAttacks[code][from] & occ & ~own;
    const Square step = us == WHITE ? from + 8 : from - 8;
    if (!(occ & squareBit[step])) {
        targets |= squareBit[step];
        const Square twice = us == WHITE ? from + 16 : from - 16;
        if (rankOf(from) == (us == WHITE ? 1 : 6) && !(occ & squareBit[twice])) targets |= squareBit[twice];
    }
    return targets;
}

// The squares the man on to came from by a move that captured nothing.
inline Bitboard unmoveOrigins(int code, Square to, Bitboard occ)
{
    if (pieceType(code) != PAWN) return getPieceAttacks(to, code, occ) & ~occ;
    const int mover = code & 1;
    const Square back = mover == WHITE ? to - 8 : to + 8;
    if (back < 0 || back >= 64 || rankOf(back) == 0 || rankOf(back) == 7 || (occ & squareBit[back])) return 0;
    Bitboard origins = squareBit[back];
    const Square twice = mover == WHITE ? to - 16 : to + 16;
    if (rankOf(to) == (mover == WHITE ? 3 : 4) && !(occ & squareBit[twice])) origins |= squareBit[twice];
    return origins;
}

template <typename Visit> void generateMoves(const State& s, Visit&& visit)
{
    const int us = s.stm;
    const Bitboard occ = occupancy(s);
    Bitboard own = 0;
    for (int i = 0; i < s.count; ++i)
        if ((s.code[i] & 1) == us) own |= squareBit[s.square[i]];
    for (int i = 0; i < s.count; ++i) {
        const int code = s.code[i];
        if ((code & 1) != us) continue;
        const Square from = s.square[i];
        Bitboard targets = moveTargets(code, from, occ, own);
        while (targets) {
            const Square to = popLowestSquare(&targets);
            State next = s;
            next.square[i] = to;
            int victim = -1;
            for (int j = 0; j < s.count; ++j)
                if (j != i && s.square[j] == to) victim = j;
            if (victim >= 0) next = without(next, victim);
            if (attacked(next, next.square[us], 1 - us, occupancy(next))) continue;
            next.stm = 1 - us;
            const bool promotion = pieceType(code) == PAWN && (rankOf(to) == 0 || rankOf(to) == 7);
            if (promotion) {
                const int moved = victim >= 0 && victim < i ? i - 1 : i;
                for (int piece : {QUEEN, ROOK, BISHOP, KNIGHT}) {
                    State promoted = next;
                    promoted.code[moved] = piece + us;
                    visit(MoveResult{false, 0, after(lookUp(promoted)), false, to});
                }
            } else if (victim >= 0) {
                visit(MoveResult{false, 0, after(lookUp(next)), false, to});
            } else {
                const bool doubleStep = pieceType(code) == PAWN && squareDistance[from][to] == 2;
                visit(MoveResult{true, indexOf(next), 0, doubleStep, to});
            }
        }
    }
}

inline State decode(const Material& m, std::uint32_t index)
{
    State s;
    s.count = 2 + m.count;
    s.code[0] = WHITE_KING;
    s.code[1] = BLACK_KING;
    for (int i = 0; i < m.count; ++i) s.code[2 + i] = m.piece[i];
    for (int i = s.count - 1; i >= 0; --i) {
        s.square[i] = int(index & 63);
        index >>= 6;
    }
    s.stm = int(index);
    return s;
}

[[noreturn]] inline void tooDeep(const std::string& name)
{
    std::fprintf(stderr, "%s: a distance beyond %d plies does not fit the value bytes\n", name.c_str(), MAX_PLIES);
    std::exit(1);
}

inline const Table& solve(const Material& material)
{
    const std::string name = materialName(material);
    auto found = solver().tables.find(name);
    if (found != solver().tables.end()) return *found->second;

    auto table = std::make_unique<Table>();
    table->material = material;
    table->shift = 6 * (2 + material.count);
    const std::uint32_t size = 2u << table->shift;
    table->value.assign(size, VALUE_UNSOLVED);
    // Per unsolved position: the moves inside the table not yet known to
    // lose, and the best value of the moves known so far.
    std::vector<std::uint8_t> counter(size, 0);
    std::vector<std::int8_t> bestKnown(size, VALUE_UNSOLVED);
    // Positions waiting to be settled, by their distance in plies: the
    // retrograde pass settles them in order, shortest first.
    std::vector<std::vector<std::uint32_t>> pending(MAX_PLIES + 1);
    const bool bothPawns = material.count == 2 && material.piece[0] == WHITE_PAWN && material.piece[1] == BLACK_PAWN;
    std::vector<std::int8_t>& value = table->value;
    const auto queue = [&](std::uint32_t index, int v) {
        if (plies(v) > MAX_PLIES - 1) tooDeep(name);
        pending[plies(v)].push_back(index);
    };

    // the sub-endings first (captures and promotions)
    State probe = decode(material, 0);
    for (int i = 2; i < probe.count; ++i) {
        solve(materialOf(without(probe, i)));
        if (pieceType(probe.code[i]) == PAWN)
            for (int piece : {QUEEN, ROOK, BISHOP, KNIGHT}) {
                State promoted = probe;
                promoted.code[i] = piece + (probe.code[i] & 1);
                solve(materialOf(promoted));
                for (int j = 2; j < probe.count; ++j)
                    if (j != i) solve(materialOf(without(promoted, j)));
            }
    }
    const auto start = std::chrono::steady_clock::now();

    for (std::uint32_t index = 0; index < size; ++index) {
        const State s = decode(material, index);
        if (!legalPlacement(s)) {
            value[index] = VALUE_ILLEGAL;
            continue;
        }
        int moves = 0, inTable = 0, best = VALUE_UNSOLVED;
        generateMoves(s, [&](const MoveResult& r) {
            ++moves;
            if (r.inTable) {
                if (bothPawns && r.doubleStep) {
                    const int ep = enPassantValue(decode(material, r.successor), r.pawnTo);
                    // The capture wins for them: this step loses, and its depth is
                    // taken through the capture (they may have a faster win).
                    if (isWin(ep)) {
                        best = std::max(best, after(ep));
                        return;
                    }
                }
                ++inTable;
            } else {
                best = std::max(best, r.exitValue);
            }
        });
        if (moves == 0) {
            if (attacked(s, s.square[s.stm], 1 - s.stm, occupancy(s))) queue(index, VALUE_MATED);
            else value[index] = VALUE_DRAW;
        } else if (inTable == 0) {
            if (best == VALUE_DRAW) value[index] = VALUE_DRAW;
            else queue(index, best);
        } else {
            counter[index] = std::uint8_t(inTable);
            bestKnown[index] = std::int8_t(best);
            if (isWin(best)) queue(index, best);
        }
    }

    // Retrograde: a settled position gives each of its predecessors a move of
    // known value. A winning move queues the predecessor at its distance; a
    // predecessor whose last open move turns out to lose takes the best of
    // its moves.
    for (int level = 0; level <= MAX_PLIES; ++level) {
        for (size_t head = 0; head < pending[level].size(); ++head) {
            const std::uint32_t index = pending[level][head];
            if (value[index] != VALUE_UNSOLVED) continue;  // settled sooner by another move
            const int v = valueAtPlies(level);
            value[index] = std::int8_t(v);
            const State s = decode(material, index);
            const int mover = 1 - s.stm;
            const Bitboard occ = occupancy(s);
            for (int i = 0; i < s.count; ++i) {
                const int code = s.code[i];
                if ((code & 1) != mover) continue;
                const Square to = s.square[i];
                Bitboard origins = unmoveOrigins(code, to, occ);
                while (origins) {
                    const Square from = popLowestSquare(&origins);
                    State previous = s;
                    previous.square[i] = from;
                    previous.stm = mover;
                    const std::uint32_t p = indexOf(previous);
                    if (value[p] != VALUE_UNSOLVED) continue;
                    int moveValue = after(v);
                    if (bothPawns && pieceType(code) == PAWN && squareDistance[from][to] == 2) {
                        const int ep = enPassantValue(s, to);
                        if (isWin(ep)) continue;  // this move was never counted
                        // they choose between the step's position and the capture
                        if (ep != VALUE_UNSOLVED && isLoss(v)) moveValue = after(std::max(v, ep));
                    }
                    if (isWin(moveValue)) {
                        queue(p, moveValue);
                        continue;
                    }
                    bestKnown[p] = std::int8_t(std::max<int>(bestKnown[p], moveValue));
                    if (--counter[p] == 0) {
                        if (bestKnown[p] == VALUE_DRAW) value[p] = VALUE_DRAW;
                        else if (isLoss(bestKnown[p])) queue(p, bestKnown[p]);
                        // a win is queued already
                    }
                }
            }
        }
    }
    for (std::int8_t& v : value)
        if (v == VALUE_UNSOLVED) v = VALUE_DRAW;

    if (!solver().quiet) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::size_t wins = 0, losses = 0, draws = 0;
        for (std::int8_t v : value) {
            wins += isWin(v);
            losses += isLoss(v);
            draws += v == VALUE_DRAW;
        }
        std::fprintf(stderr, "%-6s %10zu wins %10zu losses %10zu draws  %.2f s\n", name.c_str(), wins, losses, draws,
                     seconds);
    }
    const Table& result = *table;
    solver().tables[name] = std::move(table);
    return result;
}

}  // namespace retrograde

#endif
