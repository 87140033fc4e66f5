// Entry numbers of chosen positions, worked out once outside the engine from
// the numbering rules rather than taken from its index functions: the table
// generator writes its files with those functions, so a changed rule would
// renumber whole tables and the tests on generated tables would still agree.
// Each group pins one rule with positions whose number a wrong rule changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "tablebase/descriptor.h"
#include "tablebase_index_support.h"

namespace {

using tbtest::Material;
using tbtest::TablePosition;

// A position of a table: the side to move ('w' or 'b'), the men as
// "white / black" ("Kb1 Qd1 Pa2 / Kh8 Ra7"), the en-passant target or "",
// the invert flag (1: the lists as the probe passes them after swapping the
// colours, every rank upside down) and its entry number.
struct NumberedPosition {
    const char* table;
    char side;
    const char* men;
    const char* ep;
    int invert;
    UINT64 entry;
};

int squareOf(const std::string& name) { return (name[1] - '1') * 8 + (name[0] - 'a'); }

int kindOfMan(char letter)
{
    switch (letter) {
    case 'P': return 1;
    case 'N': return 2;
    case 'B': return 3;
    case 'R': return 4;
    case 'Q': return 5;
    default: return 0;
    }
}

// The men of a row, each in the next slot of its side and kind; false unless
// they are exactly the table's material.
bool parseMen(const char* text, const Material& m, TablePosition& p)
{
    std::istringstream in(text);
    std::string man;
    int side = 0, kings = 0, next[2][6] = {};
    while (in >> man) {
        if (man == "/") {
            ++side;
            continue;
        }
        if (side > 1 || man.size() != 3) return false;
        const int square = squareOf(man.substr(1));
        if (man[0] == 'K') {
            p.king[side] = square;
            ++kings;
            continue;
        }
        const int kind = kindOfMan(man[0]);
        if (kind == 0 || next[side][kind] == m.count[side][kind]) return false;
        p.men[side][kind][next[side][kind]++] = square;
    }
    for (int c = 0; c < 2; ++c)
        for (int k = 1; k <= 5; ++k)
            if (next[c][k] != m.count[c][k]) return false;
    return side == 1 && kings == 2;
}

class TablebaseIndexNumbering : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initializeOnceForTests<initializeBoardForTests, buildIndexTables>(); }

    // Every row through the table's index function of its side, as the probe calls it.
    template <size_t N> static void expectNumbers(const NumberedPosition (&rows)[N])
    {
        for (const NumberedPosition& r : rows) {
            SCOPED_TRACE(std::string(r.table) + " " + r.side + " to move: " + r.men + (*r.ep ? " ep " : "") + r.ep +
                         (r.invert ? " inverted" : ""));
            const TablebaseDescriptor& t = tbtest::tableOf(r.table);
            ASSERT_STREQ(t.signature, r.table);
            const Material m = tbtest::parseMaterial(r.table);
            TablePosition p;
            ASSERT_TRUE(parseMen(r.men, m, p));
            if (*r.ep) p.ep = squareOf(r.ep);
            const int side = r.side == 'w' ? WHITE : BLACK;
            // Only positions that can occur: an illegal one may number anyhow.
            const TablePosition board = r.invert ? tbtest::mapped(p, m, [](int s) { return s ^ 56; }) : p;
            EXPECT_TRUE(*r.ep ? tbtest::isLegalEnPassant(board, m, side) : tbtest::isLegal(board, m, side));
            EXPECT_EQ(tbtest::indexOf(t, side, p, m, r.invert), r.entry);
        }
    }
};

// The mover's man leads, numbered against the other king with the own king's
// square skipped; a lone king leads with the pair alone, and with Black to
// move a white pawn is numbered from the black king with the ranks turned,
// checks allowed. Pawnless kings fold into a1-d4, with a pawn only the files.
TEST_F(TablebaseIndexNumbering, ThreeMen)
{
    static const NumberedPosition rows[] = {
        {"kpk", 'w', "Ka1 Pa2 / Kc1", "", 0, 0u},  // the first pair, the lowest pawn square
        {"kpk", 'w', "Kg2 Pf4 / Kb6", "", 0, 14992u},
        {"kpk", 'w', "Kc3 Pd5 / Kc7", "", 0, 27661u},  // own king on a pawn square below the pawn
        {"kpk", 'b', "Kc3 Pd5 / Kc7", "", 0, 17817u},
        {"kpk", 'b', "Ke2 Pd6 / Kg5", "", 0, 36320u},
        {"kpk", 'b', "Kc3 Pd6 / Ke7", "", 0, 20491u},  // the pawn gives check
        {"knk", 'w', "Kf6 Nc3 / Kb8", "", 0, 20091u},
        {"knk", 'b', "Kc3 Ng5 / Kf2", "", 0, 15469u},
        {"kbk", 'w', "Kb1 Bd3 / Kh8", "", 0, 5314u},
        {"krk", 'w', "Kd4 Rg7 / Kh8", "", 0, 27029u},  // the last legal position of the last pair
        {"krk", 'b', "Kd4 Rg7 / Kh8", "", 0, 1434u},
        {"kqk", 'w', "Kb6 Qh3 / Ke1", "", 0, 14839u},
        {"kqk", 'b', "Kb6 Qh3 / Ke1", "", 0, 11733u},
    };
    expectNumbers(rows);
}

// Without pawns the mover's king is brought into a1-d4 and then onto or below
// the a1-h8 diagonal; on the diagonal the other king decides the reflection,
// and with both kings on it the men are not looked at: a position and its
// reflection in the diagonal keep different numbers.
TEST_F(TablebaseIndexNumbering, PawnlessFold)
{
    static const NumberedPosition rows[] = {
        {"krk", 'w', "Kg7 Ra2 / Kb5", "", 0, 13207u},  // own king in the h8 quarter
        {"krk", 'w', "Kb6 Ra2 / Kg5", "", 0, 16320u},  // in the a8 quarter
        {"krk", 'w', "Kc2 Ra7 / Ke6", "", 0, 15949u},  // below the diagonal: kept
        {"krk", 'w', "Kb3 Ra7 / Ke6", "", 0, 15504u},  // above it: reflected
        {"krk", 'w', "Kc3 Rh2 / Kb7", "", 0, 20939u},  // own king on it, the other above: reflected
        {"krk", 'w', "Kc3 Rh2 / Kg1", "", 0, 20664u},  // the other below: kept
        {"krk", 'w', "Kc3 Rh2 / Kf6", "", 0, 21719u},  // both on it: the rook is not folded
        {"krk", 'w', "Kc3 Rb8 / Kf6", "", 0, 21755u},
        {"kbnk", 'b', "Kf6 Bh1 Na4 / Kc3", "", 0, 1403571u},  // both on it, Black to move
        {"kbnk", 'b', "Kf6 Ba8 Nd1 / Kc3", "", 0, 1406419u},
    };
    expectNumbers(rows);
}

// Two men of the mover: the higher kind is the more significant, a pair is
// numbered as a combination. Men of the other side follow in the order
// q r b n, each counting the kings, the mover's men and the men placed before.
TEST_F(TablebaseIndexNumbering, FourMenWithoutPawns)
{
    static const NumberedPosition rows[] = {
        {"kbnk", 'w', "Kb1 Bc2 Ng4 / Kf7", "", 0, 265451u},
        {"kbnk", 'b', "Kb1 Bc2 Ng4 / Kf7", "", 0, 1099984u},
        {"krkn", 'w', "Kc2 Rh5 / Kf7 Nb8", "", 0, 1004602u},
        {"krkn", 'b', "Kc2 Rh5 / Kf7 Nb8", "", 0, 971569u},
        {"kqkr", 'b', "Kd2 Qg3 / Kb7 Ra1", "", 0, 803115u},
        {"knnk", 'w', "Kc2 Nf3 Nb6 / Kh8", "", 0, 461132u},
        {"knnk", 'b', "Kc2 Nf3 Nb6 / Kh8", "", 0, 54096u},
        {"kbbk", 'b', "Ke6 Bb1 Bh4 / Kc3", "", 0, 697492u},
        {"krrk", 'w', "Kb2 Ra7 Rh6 / Ke5", "", 0, 382469u},
        // One file for both sides: Black to move numbers as White to move with the colours swapped.
        {"knkn", 'b', "Kb2 Nd5 / Kg6 Ne1", "", 0, 976460u},
        {"knkn", 'w', "Kg6 Ne1 / Kb2 Nd5", "", 0, 976460u},
    };
    expectNumbers(rows);
}

// With pawns the mover's men lead on the board of file-mirrored kings; with
// Black to move the black men's ranks are turned first. The other side's pawn
// counts only the mover's pawns below it.
TEST_F(TablebaseIndexNumbering, FourMenWithPawns)
{
    static const NumberedPosition rows[] = {
        {"kpkp", 'w', "Kb1 Pc4 / Kg7 Pe5", "", 0, 233241u},   // the black pawn counts the white one below
        {"kpkp", 'b', "Kb1 Pc4 / Kg7 Pe5", "", 0, 738250u},   // the black pawn leads upside down
        {"kbkp", 'w', "Kc2 Bf4 / Kh7 Pb4", "", 0, 1112081u},  // the bishop on the pawn board
        {"kbkp", 'b', "Kc2 Bf4 / Kh7 Pb4", "", 0, 783875u},   // the bishop counts the kings and the pawn
        {"kppk", 'w', "Kf1 Pa4 Pg3 / Kd8", "", 0, 176686u},   // own king on the king side
        {"kppk", 'b', "Kf1 Pa4 Pg3 / Kd8", "", 0, 252788u},   // two white pawns led by the black king
        {"krpk", 'w', "Kb2 Rh1 Pd6 / Kf4", "", 0, 832199u},   // the rook before the pawn
        {"krpk", 'b', "Kb2 Rh1 Pd6 / Kf4", "", 0, 3008886u},  // the rook counts the pawn
        {"kqkp", 'w', "Ke7 Qc1 / Kh2 Pa6", "", 0, 4063767u},
        {"kqkp", 'b', "Ke7 Qc1 / Kh2 Pa6", "", 0, 3745527u},  // the black king mirrors the files
    };
    expectNumbers(rows);
}

// The invert flag turns every rank of a table with pawns before anything else:
// the lists of a colour-swapped position number as the upright position
// (the first rows are rows of the groups above, upside down).
TEST_F(TablebaseIndexNumbering, InvertFlagMirrorsTheRanks)
{
    static const NumberedPosition rows[] = {
        {"kpk", 'w', "Kc6 Pd4 / Kc2", "", 1, 27661u},
        {"kpk", 'b', "Kc6 Pd4 / Kc2", "", 1, 17817u},
        {"kpkp", 'w', "Kb8 Pc5 / Kg2 Pe4", "", 1, 233241u},
        {"kpkp", 'b', "Kb8 Pc5 / Kg2 Pe4", "", 1, 738250u},
        {"krpk", 'w', "Kb7 Rh8 Pd3 / Kf5", "", 1, 832199u},
        {"kpk", 'b', "Kf7 Pe3 / Kh4", "", 1, 33727u},
        {"kbkp", 'b', "Kc7 Bf4 / Kh2 Pb5", "", 1, 783882u},
        {"kqpkr", 'w', "Kb3 Qd4 Pc6 / Kh1 Ra8", "", 1, 186222300u},
        {"kqpkr", 'b', "Kb3 Qd4 Pc6 / Kh1 Ra8", "", 1, 272717485u},
        {"kppkpp", 'w', "Kb8 Pa5 Pf6 / Kg1 Pc3 Ph4", "", 1, 123331125u},
    };
    expectNumbers(rows);
}

// Five men: the mover's men lead (a pair before the single men, the single
// men highest kind first), the other side's groups follow in q r b n p order,
// its pawns the least significant.
TEST_F(TablebaseIndexNumbering, FiveMen)
{
    static const NumberedPosition rows[] = {
        {"kqpkr", 'w', "Kh8 Qd5 Pc3 / Kb1 Ra7", "", 0, 237333112u},
        {"kqpkr", 'b', "Kh8 Qd5 Pc3 / Kb1 Ra7", "", 0, 19833274u},
        {"kppkq", 'w', "Kb1 Pb3 Pf5 / Kh6 Qa8", "", 0, 6248512u},
        {"kppkq", 'b', "Kb1 Pb3 Pf5 / Kh6 Qa8", "", 0, 70949283u},
        {"knnkb", 'w', "Kc1 Nd4 Nf7 / Kh5 Ba8", "", 0, 11769052u},
        {"knnkb", 'b', "Kc1 Nd4 Nf7 / Kh5 Ba8", "", 0, 20560661u},
        {"kbnkr", 'b', "Kb2 Bc3 Ng6 / Ke7 Rh1", "", 0, 72316936u},
        {"krbkq", 'w', "Kg2 Rc7 Bb1 / Ke5 Qa8", "", 0, 46245539u},
        {"krbnk", 'w', "Kb1 Rh2 Bc4 Nf6 / Kd8", "", 0, 16750972u},
        {"krbnk", 'b', "Kb1 Rh2 Bc4 Nf6 / Kd8", "", 0, 45583640u},
        {"knppk", 'w', "Kf2 Nb1 Pc4 Ph5 / Kc8", "", 0, 22841226u},
        {"knppk", 'b', "Kf2 Nb1 Pc4 Ph5 / Kc8", "", 0, 10813021u},
        {"kpppk", 'w', "Kd1 Pa3 Pe4 Pg6 / Kb7", "", 0, 3291279u},
        {"kpppk", 'b', "Kd1 Pa3 Pe4 Pg6 / Kb7", "", 0, 5518672u},
        {"kbnpk", 'b', "Ka1 Bh8 Nc5 Pf3 / Kd6", "", 0, 114722672u},
    };
    expectNumbers(rows);
}

// Without pawns, when the other side has a lone piece and a pair, the lone
// piece is placed first and the pair counts it, though the pair stays the
// more significant digit.
TEST_F(TablebaseIndexNumbering, LonePieceBeforePair)
{
    static const NumberedPosition rows[] = {
        {"kbbnk", 'b', "Kg7 Ba5 Bh2 Nb1 / Kc3", "", 0, 42461879u},
        {"kbbnk", 'b', "Ka1 Bd4 Be8 Nc3 / Kf6", "", 0, 42698080u},
        {"krrbk", 'b', "Kb1 Ra7 Rh6 Bd1 / Ke4", "", 0, 49779990u},
        {"kqqnk", 'b', "Kh1 Qa6 Qf8 Nb2 / Kd4", "", 0, 49913728u},
        {"kqqrk", 'b', "Kb2 Qa8 Qh7 Rc1 / Ke5", "", 0, 52080369u},
        {"kbbnkn", 'b', "Kh1 Ba3 Bf5 Nb2 / Kd7 Ne1", "", 0, 2126516107u},
        {"kqqbkr", 'b', "Kb1 Qa7 Qg8 Bc2 / Ke5 Rh3", "", 0, 2906852869u},
        {"krrnkq", 'b', "Kh8 Rb3 Rd7 Na1 / Kc6 Qg2", "", 0, 2125003434u},
        // Not this rule: the same men leading, the lone piece first anyway, and with
        // a pawn on the board the pair placed first.
        {"kbbnk", 'w', "Kg7 Ba6 Bh2 Na1 / Kc3", "", 0, 22398620u},
        {"kbnnk", 'b', "Kg7 Bb1 Na5 Nh2 / Kc3", "", 0, 42436319u},
        {"kbbnkp", 'b', "Kh1 Ba3 Bf5 Nb2 / Kd7 Pe6", "", 0, 2232317813u},
    };
    expectNumbers(rows);
}

// Two men each: with pawns the other side's groups run p n b r q, its pawns
// the most significant; without pawns q r b n as everywhere. The black
// members of the symmetric tables number the colour-swapped position (with
// pawns also upside down) as the white ones do.
TEST_F(TablebaseIndexNumbering, ThreeAgainstThree)
{
    static const NumberedPosition rows[] = {
        {"kqnkbp", 'w', "Kb1 Qd1 Ne1 / Kg8 Bh4 Pc4", "", 0, 1029209361u},
        {"kqnkbp", 'b', "Kb1 Qd1 Ne1 / Kg8 Bh4 Pc4", "", 0, 1112147820u},
        {"krnkpp", 'b', "Kf1 Rb2 Nh3 / Kc7 Pa5 Pd3", "", 0, 1425587567u},
        {"kbpknn", 'w', "Kb2 Bc4 Pe5 / Kg7 Nd5 Nh3", "", 0, 1599639820u},
        {"kbpknn", 'b', "Kb2 Bc4 Pe5 / Kg7 Nd5 Nh3", "", 0, 6417673284u},
        {"kqrkbb", 'w', "Kb1 Qe2 Rh7 / Kf5 Bc3 Bd8", "", 0, 366763201u},
        {"kqrkbb", 'b', "Kb1 Qe2 Rh7 / Kf5 Bc3 Bd8", "", 0, 2560437692u},
        {"kbnkbn", 'b', "Kc2 Bd4 Nh3 / Kf7 Ba6 Nb8", "", 0, 3324624843u},
        {"kbnkbn", 'w', "Kf7 Ba6 Nb8 / Kc2 Bd4 Nh3", "", 0, 3324624843u},
        {"kqpkqp", 'b', "Kb2 Qh1 Pc4 / Kf7 Qa6 Pe3", "", 0, 2735302827u},
        {"kqpkqp", 'w', "Kf2 Qa3 Pe6 / Kb7 Qh8 Pc5", "", 0, 2735302827u},
        {"kppkpp", 'b', "Kc2 Pb4 Pf3 / Kg7 Pa6 Pd5", "", 0, 352322804u},
    };
    expectNumbers(rows);
}

// Three men against one: three men lead as one number, a lone black man
// leads against them with White's groups in q r b n p order.
TEST_F(TablebaseIndexNumbering, FourAgainstTwo)
{
    static const NumberedPosition rows[] = {
        {"kbnpkr", 'w', "Kc2 Bg4 Nb6 Pf3 / Kh7 Ra8", "", 0, 3521132972u},
        {"kbnpkr", 'b', "Kc2 Bg4 Nb6 Pf3 / Kh7 Ra8", "", 0, 13555605130u},
        {"kpppkr", 'b', "Kb1 Pa3 Pd4 Pg5 / Kf7 Rh8", "", 0, 1486887737u},
        {"kqrbkq", 'w', "Kb1 Qc2 Rh3 Bf8 / Ke6 Qa4", "", 0, 796198354u},
        {"kqrbkq", 'b', "Kb1 Qc2 Rh3 Bf8 / Ke6 Qa4", "", 0, 5158125624u},
    };
    expectNumbers(rows);
}

// A position with an en-passant right lies in a region behind all others:
// the mover's pieces (never rank-turned) and the kings lead, the other side's
// pieces count every pawn and the target and origin squares, then the pawns
// not taking part, and last the capture code: the capturer's file - 1 toward
// the a-file, file + 7 toward the h-file; of two capturers the lower one.
TEST_F(TablebaseIndexNumbering, EnPassant)
{
    static const NumberedPosition rows[] = {
        {"kpkp", 'w', "Ka1 Pe5 / Kc8 Pd5", "d6", 0, 3838967u},
        {"kpkp", 'w', "Ka1 Pc5 / Kc8 Pd5", "d6", 0, 3838973u},
        {"kpkp", 'w', "Kh2 Pd5 / Kf8 Pe5", "e6", 0, 3842215u},
        {"kpkp", 'w', "Ka8 Pe4 / Kc1 Pd4", "d3", 1, 3838967u},
        {"kpkp", 'b', "Kb1 Pd4 / Kg8 Pe4", "d3", 0, 3861150u},
        {"kpkp", 'b', "Kb1 Pd4 / Kg8 Pc4", "d3", 0, 3861144u},
        {"kpkp", 'b', "Kb8 Pd5 / Kg1 Pe5", "d6", 1, 3861150u},
        {"kppkp", 'w', "Ka1 Pc5 Pe5 / Kh8 Pd5", "d6", 0, 83143583u},
        {"kppkp", 'w', "Kg1 Pb2 Pf5 / Kb8 Pg5", "g6", 0, 83178407u},
        {"kppkp", 'w', "Ka8 Pc4 Pe4 / Kh1 Pd4", "d3", 1, 83143583u},
        {"kppkp", 'b', "Kb1 Pc4 Pg6 / Kf8 Pd4", "c3", 0, 89323937u},
        {"knpkp", 'w', "Kb1 Nf3 Pa5 / Kh8 Pb5", "b6", 0, 218576316u},
        {"kbpkbp", 'w', "Ka1 Bb1 Pe5 / Kc8 Bh8 Pd5", "d6", 0, 13360427987u},
        {"kqpkbp", 'b', "Ka1 Qb1 Pe4 / Kc8 Bh8 Pd4", "e3", 0, 13437475706u},
        {"kppkpp", 'w', "Kh1 Pa2 Pf5 / Kb8 Pe5 Ph6", "e6", 0, 1871458760u},
        {"kppkpp", 'b', "Kh1 Pa2 Pf4 / Kb8 Pe4 Ph6", "f3", 0, 1873025978u},
        {"kpppkp", 'w', "Kb1 Pa2 Pc5 Ph3 / Kg8 Pb5", "b6", 0, 1174314455u},
        {"kpppkp", 'b', "Kb1 Pa2 Pc4 Ph3 / Kg8 Pb4", "c3", 0, 1345875815u},
        {"knpkpp", 'w', "Ka1 Ng1 Pf5 / Kc8 Pe5 Ph7", "e6", 0, 5026996699u},
        {"knpkpp", 'b', "Ka1 Ng1 Pd4 / Kh8 Pc4 Pe4", "d3", 0, 4958747806u},
        {"kqppkp", 'w', "Kc1 Qh2 Pb5 Pg4 / Kf8 Pa5", "a6", 0, 4621878112u},
        {"krnpkp", 'b', "Kh1 Ra7 Nb1 Pe4 / Kc6 Pf4", "e3", 0, 13644959718u},
    };
    expectNumbers(rows);
}

}  // namespace
