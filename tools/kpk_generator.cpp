// Builds the king-and-pawn bitbase (each side its king and at most one pawn)
// by retrograde analysis, and writes it as C++ data:
//
//   kpk_generator search/kpk_bitbase_data.cpp
//
// A position after a promotion is judged by solving that ending too, so the
// solver also works out every ending a promotion or a capture leads to: the
// pawnless four-man endings of queen, rook, bishop and knight against each
// other, a piece against a pawn, and the three-man endings. Underpromotions
// are tried like any other move. En passant is handled where both sides have
// a pawn: a double step that allows an en-passant capture is worth for the
// mover no more than that capture leaves him.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "board/position.h"
#include "search/evaluation_bitbase.h"

namespace {

enum Value : std::uint8_t { UNKNOWN = 0, WIN = 1, LOSS = 2, DRAW = 3, ILLEGAL = 4 };

// Extra men besides the two kings (piece codes), at most two.
struct Material {
    int count = 0;
    int piece[2] = {0, 0};
};

std::string materialName(const Material& m)
{
    static const char letters[16] = {'?', '?', '?', '?', 'K', 'k', 'R', 'r', 'N', 'n', 'B', 'b', 'P', 'p', 'Q', 'q'};
    std::string s = "Kk";
    for (int i = 0; i < m.count; ++i) s += letters[m.piece[i]];
    return s;
}

struct Table {
    Material material;
    int shift;  // bits of one placement (6 per man)
    std::vector<std::uint8_t> value;
};

std::map<std::string, std::unique_ptr<Table>> tables;

// A position: men 0 and 1 are the white and black kings.
struct State {
    int stm;
    int count;  // men on the board
    int square[4];
    int code[4];
};

std::uint32_t indexOf(const State& s)
{
    std::uint32_t index = std::uint32_t(s.stm);
    for (int i = 0; i < s.count; ++i) index = index << 6 | std::uint32_t(s.square[i]);
    return index;
}

Bitboard occupancy(const State& s)
{
    Bitboard occ = 0;
    for (int i = 0; i < s.count; ++i) occ |= squareBit[s.square[i]];
    return occ;
}

bool attacked(const State& s, Square target, int byColor, Bitboard occ)
{
    for (int i = 0; i < s.count; ++i)
        if ((s.code[i] & 1) == byColor && (getPieceAttacks(s.square[i], s.code[i], occ) & squareBit[target])) return true;
    return false;
}

bool legalPlacement(const State& s)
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
State without(const State& s, int i)
{
    State r = s;
    for (int j = i; j + 1 < s.count; ++j) {
        r.square[j] = s.square[j + 1];
        r.code[j] = s.code[j + 1];
    }
    --r.count;
    return r;
}

Material materialOf(const State& s)
{
    Material m;
    m.count = s.count - 2;
    for (int i = 0; i < m.count; ++i) m.piece[i] = s.code[2 + i];
    return m;
}

const Table& solve(const Material& material);

const Table* tableByCode[1024];

// Value of a position of another ending for its side to move.
Value lookUp(const State& s)
{
    int code = (s.count - 2) << 8;
    for (int i = 2; i < s.count; ++i) code |= s.code[i] << (4 * (i - 2));
    const Table*& t = tableByCode[code];
    if (!t) t = &solve(materialOf(s));
    const Value v = Value(t->value[indexOf(s)]);
    return v == UNKNOWN ? DRAW : v;
}

Value negate(Value v) { return v == WIN ? LOSS : v == LOSS ? WIN : DRAW; }

// One legal move of the side to move: either a position of this table
// (successor) or a finished result for the mover (exitValue).
struct MoveResult {
    bool inTable;
    std::uint32_t successor;
    Value exitValue;
    bool doubleStep;
    Square pawnTo;
};

// En-passant capture of the opponent after our double step to pawnTo, in
// state s (opponent to move). Returns the opponent's best result from it,
// or UNKNOWN when no legal capture exists.
Value enPassantValue(const State& s, Square pawnTo)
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
        return negate(lookUp(r));
    }
    return UNKNOWN;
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
        Bitboard targets;
        if (pieceType(code) == PAWN) {
            targets = pieceAttacks[code][from] & occ & ~own;
            const Square step = us == WHITE ? from + 8 : from - 8;
            if (!(occ & squareBit[step])) {
                targets |= squareBit[step];
                const Square twice = us == WHITE ? from + 16 : from - 16;
                if (rankOf(from) == (us == WHITE ? 1 : 6) && !(occ & squareBit[twice])) targets |= squareBit[twice];
            }
        } else {
            targets = getPieceAttacks(from, code, occ) & ~own;
        }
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
                    visit(MoveResult{false, 0, negate(lookUp(promoted)), false, to});
                }
            } else if (victim >= 0) {
                visit(MoveResult{false, 0, negate(lookUp(next)), false, to});
            } else {
                const bool doubleStep = pieceType(code) == PAWN && squareDistance[from][to] == 2;
                visit(MoveResult{true, indexOf(next), UNKNOWN, doubleStep, to});
            }
        }
    }
}

State decode(const Material& m, std::uint32_t index)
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

const Table& solve(const Material& material)
{
    const std::string name = materialName(material);
    auto found = tables.find(name);
    if (found != tables.end()) return *found->second;

    auto table = std::make_unique<Table>();
    table->material = material;
    table->shift = 6 * (2 + material.count);
    const std::uint32_t size = 2u << table->shift;
    table->value.assign(size, UNKNOWN);
    std::vector<std::uint8_t> counter(size, 0), drawAvailable(size, 0);
    std::vector<std::uint32_t> queue;
    const bool bothPawns = material.count == 2 && material.piece[0] == WHITE_PAWN && material.piece[1] == BLACK_PAWN;
    std::vector<std::uint8_t>& value = table->value;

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
            value[index] = ILLEGAL;
            continue;
        }
        int moves = 0, inTable = 0;
        bool win = false, draw = false;
        generateMoves(s, [&](const MoveResult& r) {
            ++moves;
            if (r.inTable) {
                if (bothPawns && r.doubleStep) {
                    const Value ep = enPassantValue(decode(material, r.successor), r.pawnTo);
                    // the capture beats this step: no better than a loss (a drawing capture
                    // caps the step at a draw when its successor resolves)
                    if (ep == WIN) return;
                }
                ++inTable;
            } else if (r.exitValue == WIN) {
                win = true;
            } else if (r.exitValue == DRAW) {
                draw = true;
            }
        });
        if (win) {
            value[index] = WIN;
            queue.push_back(index);
        } else if (moves == 0) {
            value[index] = attacked(s, s.square[s.stm], 1 - s.stm, occupancy(s)) ? LOSS : DRAW;
            if (value[index] == LOSS) queue.push_back(index);
        } else if (inTable == 0) {
            value[index] = draw ? DRAW : LOSS;
            if (value[index] == LOSS) queue.push_back(index);
        } else {
            counter[index] = std::uint8_t(inTable);
            drawAvailable[index] = draw;
        }
    }

    // Retrograde: a lost position makes its predecessors won; a won one
    // takes a move from each predecessor, which is lost when none is left.
    for (size_t head = 0; head < queue.size(); ++head) {
        const std::uint32_t index = queue[head];
        const State s = decode(material, index);
        const Value v = Value(value[index]);
        const int mover = 1 - s.stm;
        const Bitboard occ = occupancy(s);
        for (int i = 0; i < s.count; ++i) {
            const int code = s.code[i];
            if ((code & 1) != mover) continue;
            const Square to = s.square[i];
            Bitboard origins;
            if (pieceType(code) == PAWN) {
                origins = 0;
                const Square back = mover == WHITE ? to - 8 : to + 8;
                if (back >= 0 && back < 64 && rankOf(back) != 0 && rankOf(back) != 7 && !(occ & squareBit[back])) {
                    origins |= squareBit[back];
                    const Square twice = mover == WHITE ? to - 16 : to + 16;
                    if (rankOf(to) == (mover == WHITE ? 3 : 4) && !(occ & squareBit[twice])) origins |= squareBit[twice];
                }
            } else {
                origins = getPieceAttacks(to, code, occ) & ~occ;
            }
            while (origins) {
                const Square from = popLowestSquare(&origins);
                State previous = s;
                previous.square[i] = from;
                previous.stm = mover;
                const std::uint32_t p = indexOf(previous);
                if (value[p] != UNKNOWN) continue;
                bool capped = false;
                if (bothPawns && pieceType(code) == PAWN && squareDistance[from][to] == 2) {
                    const Value ep = enPassantValue(s, to);
                    if (ep == WIN) continue;  // this move was never counted
                    capped = ep == DRAW;
                }
                if (v == LOSS && !capped) {
                    value[p] = WIN;
                    queue.push_back(p);
                    continue;
                }
                if (v == LOSS) drawAvailable[p] = 1;  // the step wins nothing: they take en passant and draw
                if (--counter[p] == 0) {
                    value[p] = drawAvailable[p] ? DRAW : LOSS;
                    if (value[p] == LOSS) queue.push_back(p);
                }
            }
        }
    }
    for (std::uint8_t& v : value)
        if (v == UNKNOWN) v = DRAW;

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::size_t wins = 0, losses = 0, draws = 0;
    for (std::uint8_t v : value) {
        wins += v == WIN;
        losses += v == LOSS;
        draws += v == DRAW;
    }
    std::fprintf(stderr, "%-6s %10zu wins %10zu losses %10zu draws  %.2f s\n", name.c_str(), wins, losses, draws,
                 seconds);
    const Table& result = *table;
    tables[name] = std::move(table);
    return result;
}

// Value for white to move of kings K (white) and k (black), white pawn P and
// black pawn p (56 = none).
int entryValue(Square K, Square k, int P, int p)
{
    Material m;
    State s;
    s.stm = WHITE;
    s.count = 2;
    s.square[0] = K;
    s.square[1] = k;
    s.code[0] = WHITE_KING;
    s.code[1] = BLACK_KING;
    if (P != 56) {
        s.square[s.count] = P;
        s.code[s.count++] = WHITE_PAWN;
    }
    if (p != 56) {
        s.square[s.count] = p;
        s.code[s.count++] = BLACK_PAWN;
    }
    if (!legalPlacement(s)) return 0;
    if (s.count == 2) return 1;  // bare kings: legal placements hold 1
    const Value v = lookUp(s);
    return v == WIN ? 1 : v == LOSS ? 2 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s output.cpp\n", argv[0]);
        return 2;
    }
    initializeDistanceTables();
    initializeBitboard();
    const auto start = std::chrono::steady_clock::now();
    Material kpkp;
    kpkp.count = 2;
    kpkp.piece[0] = WHITE_PAWN;
    kpkp.piece[1] = BLACK_PAWN;
    solve(kpkp);

    std::vector<std::uint64_t> words(KPK_WORDS, 0);
    for (int p = 8; p <= 56; ++p)
        for (int P = 8; P <= 56; ++P)
            for (Square k = 0; k < 64; ++k)
                for (int rank = 0; rank < 8; ++rank)
                    for (int file = 0; file < 4; ++file) {
                        const std::uint64_t v = std::uint64_t(entryValue(makeSquare(file, rank), k, P, p));
                        const int bit = kpkBitIndex(makeSquare(file, rank), k, P, p);
                        words[bit >> 6] |= v << (bit & 63);
                    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// King-and-pawn bitbase: made by tools/kpk_generator.cpp, do not edit.\n");
    std::fprintf(out, "#include \"search/evaluation_bitbase.h\"\n\n");
    std::fprintf(out, "const std::uint64_t kpkBitbase[KPK_WORDS] = {\n");
    for (size_t i = 0; i < words.size(); ++i)
        std::fprintf(out, "0x%llx,%s", static_cast<unsigned long long>(words[i]), i % 8 == 7 ? "\n" : "");
    std::fprintf(out, "};\n");
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(stderr, "bitbase written in %.1f s\n", seconds);
    return 0;
}
