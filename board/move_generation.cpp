/*
 * Turns the position of a MovePicker into scored move lists, one stage at a time, and answers a
 * few square-set questions beside that. The tables filled by initializeMovegeneration have to be
 * ready first. generateCaptures leaves the target sets of the pieces and the king in the picker;
 * generateQuiets or generateChecks later adds pawn pushes to them and reads its moves out of them,
 * so that order and an unchanged position are required. Each generator restarts the move list.
 * Captures, quiets and checks are pseudo-legal: king safety is not tested there.
 */
#include "board/move_generation.h"

#include "board/move_picker.h"
#include "board/see.h"

int historyPieceBase[16];

namespace {

// Capture ordering by piece code: empty 0, pawn 1, knight 2, bishop 3, rook 4,
// queen 5, king 6.
int captureOrder[16];
// Base scores of promotions by promotion code: queen 4000, the others far below
// every quiet move.
int promotionScoreBase[16];

// Blocks of 4096 counters ordered king, queen, rook, bishop, knight, pawn, the
// white pieces first, each black piece 24576 above its white twin.
void initializeHistoryPieceBase()
{
    // Indexed by code / 2: king 2, rook 3, knight 4, bishop 5, pawn 6, queen 7.
    constexpr int blockOfKind[8] = {0, 0, 0, 2, 4, 3, 5, 1};
    // A block of 4096 just holds the rest of historyIndex: 63 for the target, 7 * 64 and 7 * 512
    // for the piece counts add up to 4095. A white pawn, code 12, gets 5 * 4096 = 20480 and a
    // black one 45056. Codes below 4 are no pieces.
    for (int code = 0; code < 16; ++code) {
        historyPieceBase[code] = code < 4 ? 0 : blockOfKind[code / 2] * 4096 + (code & 1) * 24576;
    }
}

}  // namespace

int initializeMovegeneration()
{
    initializeHistoryPieceBase();

    static constexpr int program[STAGE_PROGRAM_SIZE] = {
        STAGE_HASH_MOVE, STAGE_CAPTURES,      STAGE_KILLERS,      STAGE_QUIETS, STAGE_DEFERRED, STAGE_END,  // search
        STAGE_HASH_MOVE, STAGE_EVASIONS,      STAGE_END,                                                    // evasions
        STAGE_HASH_MOVE, STAGE_CAPTURES,      STAGE_QUIET_CHECKS, STAGE_END,   // quiescence + checks
        STAGE_HASH_MOVE, STAGE_CAPTURES_ONLY, STAGE_END,                       // quiescence
        STAGE_HASH_MOVE, STAGE_CAPTURES,      STAGE_CHECKS,       STAGE_END};  // captures and checks
    // Each start is the sum of the program lengths before it: 6, 3, 4 and 3 entries give 6, 9, 13
    // and 16. The order has to match StageProgramIndex, and a stage added to one program moves
    // every later start.
    static constexpr int starts[STAGE_PROGRAM_COUNT] = {0, 6, 9, 13, 16};
    for (int i = 0; i < STAGE_PROGRAM_SIZE; ++i) stageProgram[i] = program[i];
    for (int i = 0; i < STAGE_PROGRAM_COUNT; ++i) stageProgramStart[i] = starts[i];

    for (int code = 0; code < 16; ++code) {
        captureOrder[code] = 0;
        promotionScoreBase[code] = 0;
    }
    for (Color c = WHITE; c <= BLACK; ++c) {
        captureOrder[WHITE_PAWN + c] = 1;
        captureOrder[WHITE_KNIGHT + c] = 2;
        captureOrder[WHITE_BISHOP + c] = 3;
        captureOrder[WHITE_ROOK + c] = 4;
        captureOrder[WHITE_QUEEN + c] = 5;
        captureOrder[WHITE_KING + c] = 6;
        promotionScoreBase[WHITE_QUEEN + c] = 4000;
        // Even with a captured queen, worth 6 * 5 = 30, the best underpromotion reaches only
        // -27966, below the -24000 of a quiet move whose history counter is zero.
        promotionScoreBase[WHITE_ROOK + c] = -27996;
        promotionScoreBase[WHITE_BISHOP + c] = -27997;
        promotionScoreBase[WHITE_KNIGHT + c] = -27998;
    }
    return 0;
}

namespace {

constexpr int HISTORY_OFFSET = 24000;
constexpr int HASH_MOVE_EVASION_SCORE = 32000;
constexpr int LOSING_EVASION_PENALTY = 28000;

// The move keeps the low 16 bits and the score takes the high 16, replacing any earlier score. A
// score outside the 16-bit range would wrap, so the bases and penalties here have to stay within
// it.
inline Move scored(Move move, int score) { return (move & 0xFFFF) | Move(std::uint16_t(score)) << 16; }

// Sorted insertion behind every entry of equal or higher score. A full list
// keeps its best MAX_PICKER_MOVES entries.
inline void insertSorted(Move* list, int* count, Move move)
{
    const int score = getMoveScore(move);
    int i = *count;
    // The last entry of a full list is the worst one: a newcomer that does not beat it is dropped,
    // any other takes its slot.
    if (i == MAX_PICKER_MOVES) {
        if (getMoveScore(list[i - 1]) >= score) return;
        --i;
    } else {
        ++*count;
    }
    // The strict comparison keeps equal scores in order of insertion: 5 put into 9, 5, 2 shifts
    // only the 2 and lands behind the old 5. The list must already be sorted.
    while (i > 0 && getMoveScore(list[i - 1]) < score) {
        list[i] = list[i - 1];
        --i;
    }
    list[i] = move;
}

// A move that finds the list full is dropped without notice. Nothing is sorted here, so a caller
// that needs order has to sort afterwards.
inline void appendMove(Move* list, int* count, Move move)
{
    if (*count < MAX_PICKER_MOVES) list[(*count)++] = move;
}

inline void appendAttackSet(MovePicker* p, Square square, Bitboard targets)
{
    if (p->attackSetCount < MAX_ATTACK_SETS) p->attackSets[p->attackSetCount++] = {square, targets};
}

// Removes the first entry equal to move from a list (entries behind move down).
inline void removeFromList(Move* list, int* count, Move move)
{
    // Closing the gap by shifting keeps a sorted list sorted. A move that is absent leaves the
    // list as it is.
    for (int i = 0; i < *count; ++i)
        if (isSameMove(list[i], move)) {
            for (int j = i + 1; j < *count; ++j) list[j - 1] = list[j];
            --*count;
            return;
        }
}

// The victim decides and the attacker only breaks ties, since attackers differ by at most 5 and
// victims by at least 6: king takes queen scores 30 - 6 = 24, still above pawn takes rook with 24
// - 1 = 23.
inline int captureScore(Piece victim, Piece attacker) { return 6 * captureOrder[victim] - captureOrder[attacker]; }

inline int historyScore(const Position* pos, const MovePicker* p, Move move)
{
    return int(p->historyTable->counters[historyIndex(move, pos)]) - HISTORY_OFFSET;
}

// Looking back from the targets in the opposite direction gives the squares a capturing pawn can
// stand on, so pawns with nothing to take are skipped.
inline Bitboard pawnsAbleToCapture(Color c, Bitboard targets)
{
    return c == WHITE ? pawnAttacksDown(targets) : pawnAttacksUp(targets);
}

// keepSets stores the targets for a later quiet or check stage; castling is added only then, as it
// captures nothing. attackSetCount is appended to but not reset here, so it has to be zero on
// entry. The hash move is left out because each stage program starts with it.
template <Color c, bool keepSets> void generateCapturesOf(MovePicker* p)
{
    constexpr Color o = 1 - c;
    const Position* pos = p->position;
    p->count = p->deferredCount = p->nextIndex = 0;
    const Bitboard all = pos->allPieces;
    const Bitboard targets = pos->colorPieces[o];
    // The en passant square is empty and thus not part of targets. It is added for pawns alone,
    // since no other piece captures by moving there.
    const Bitboard pawnTargets = pos->enPassantSquare >= 0 ? targets | squareBit[pos->enPassantSquare] : targets;
    const Square hashFrom = getFrom(p->hashMove);
    const Bitboard hashTarget = squareBit[getTo(p->hashMove)];
    const Bitboard pawns = pos->pieceBitboards[WHITE_PAWN + c];

    Bitboard promoting = pawns & seventhRank[c];
    Square s;
    while ((s = popHighestSquare(&promoting)) >= 0) {
        // Pushes onto the last rank are generated together with the captures, because the quiet
        // and check generators skip pawns on seventhRank.
        const Bitboard to = (pieceAttacks[WHITE_PAWN + c][s] & pawnTargets) | getPawnPushes(c, s, all);
        if (to) addPromotions(p, s, to);
        // Four promotions share one target, so masking the square would lose the other three. The
        // exact move is removed instead, from whichever list holds it: the queen is in moves, the
        // rest in deferredMoves.
        if (s == hashFrom) {
            removeFromList(p->moves, &p->count, p->hashMove);
            removeFromList(p->deferredMoves, &p->deferredCount, p->hashMove);
        }
    }

    Bitboard capturing = pawns & ~seventhRank[c] & pawnsAbleToCapture(c, pawnTargets);
    while ((s = popHighestSquare(&capturing)) >= 0) {
        Bitboard to = pieceAttacks[WHITE_PAWN + c][s] & pawnTargets;
        if (s == hashFrom) to &= ~hashTarget;
        if (to) addCaptures(p, pos, s, to);
    }

    Bitboard pieces = pos->colorPieces[c] & ~pawns & ~pos->pieceBitboards[WHITE_KING + c];
    while ((s = popHighestSquare(&pieces)) >= 0) {
        Bitboard set;
        switch (pieceType(pos->board[s])) {
        case QUEEN: set = getQueenAttacks(s, all); break;
        case ROOK: set = getRookAttacks(s, all); break;
        case BISHOP: set = getBishopAttacks(s, all); break;
        default: set = pieceAttacks[KNIGHT][s]; break;
        }
        // Masking before the set is stored keeps the hash move out of the later stages too. The
        // stored set is not limited to captures; its readers choose the squares they want.
        if (s == hashFrom) set &= ~hashTarget;
        if constexpr (keepSets) appendAttackSet(p, s, set);
        if (set & targets) addCaptures(p, pos, s, set & targets);
    }

    const Square k = pos->kingSquare[c];
    Bitboard set = pieceAttacks[KING][k];
    if constexpr (keepSets)
        if (colorCastlingRights[c] & pos->castlingRights) set |= getCastlingTargets(c, pos->castlingRights, all);
    if (k == hashFrom) set &= ~hashTarget;
    if constexpr (keepSets) appendAttackSet(p, k, set);
    if (set & targets) addCaptures(p, pos, k, set & targets);
}

template <Color c> void generateQuietsOf(MovePicker* p)
{
    const Position* pos = p->position;
    const Bitboard all = pos->allPieces;
    const Bitboard empty = ~all;
    const Square hashFrom = getFrom(p->hashMove);
    const Bitboard hashTarget = squareBit[getTo(p->hashMove)];

    // White's empty >> 8 has bit s set when s + 8 is empty, which leaves just the pawns with a
    // free square ahead.
    Bitboard pushers = pos->pieceBitboards[WHITE_PAWN + c] & ~seventhRank[c] & (c == WHITE ? empty >> 8 : empty << 8);
    Square s;
    while ((s = popHighestSquare(&pushers)) >= 0) {
        Bitboard to = getPawnPushes(c, s, all);
        if (s == hashFrom) to &= ~hashTarget;
        appendAttackSet(p, s, to);
    }

    // deferredCount is not reset, so the underpromotions that generateCaptures set aside survive
    // this stage.
    p->count = p->nextIndex = 0;
    // Killers marked in killerTaken are masked out below, as STAGE_KILLERS precedes STAGE_QUIETS
    // and they would otherwise be listed again. Without a plyRecord there is nothing to mask.
    const std::uint32_t* killers = p->plyRecord ? p->plyRecord->killers : nullptr;
    for (int i = 0; i < p->attackSetCount; ++i) {
        const Square from = p->attackSets[i].square;
        Bitboard targets = p->attackSets[i].targets & empty;
        if (killers)
            for (int k = 0; k < 4; ++k)
                if (p->killerTaken[k] && getFrom(killers[k]) == from) targets &= ~squareBit[getTo(killers[k])];
        // The target is the last addend of historyIndex, so the index for square 0 serves as a
        // base, and base + to avoids counting the pieces again for each move.
        const int base = historyIndex(composeSimpleMove(from, 0), pos);
        for (int part = 0; part < 4; ++part) {
            // The targets are read in four words of 16 bits, and the lists already hold full board
            // squares: bit 4 of part 1 is square 20.
            const SquareList& list = bitListTable[part][(targets >> (16 * part)) & 0xFFFF];
            for (int j = 0; j < list.count; ++j) {
                const Square to = list.squares[j];
                const Move move = composeSimpleMove(from, to);
                insertSorted(p->moves, &p->count,
                             scored(move, int(p->historyTable->counters[base + to]) - HISTORY_OFFSET));
            }
        }
    }
}

template <Color c> void generateChecksOf(MovePicker* p, bool includeCaptures)
{
    constexpr Color o = 1 - c;
    const Position* pos = p->position;
    const Bitboard all = pos->allPieces;
    const Square hashFrom = getFrom(p->hashMove);
    const Bitboard hashTarget = squareBit[getTo(p->hashMove)];

    // Pawns take part with their pushes only; those on seventhRank had their promotions in the
    // capture stage.
    Bitboard pawns = pos->pieceBitboards[WHITE_PAWN + c] & ~seventhRank[c];
    Square s;
    while ((s = popHighestSquare(&pawns)) >= 0) {
        Bitboard to = getPawnPushes(c, s, all);
        if (to == 0) continue;
        if (s == hashFrom) to &= ~hashTarget;
        appendAttackSet(p, s, to);
    }

    // Here deferredCount is cleared as well, which drops the underpromotions of the capture stage.
    // The programs with a check stage have no STAGE_DEFERRED.
    p->count = p->deferredCount = p->nextIndex = 0;
    const Square k = pos->kingSquare[o];
    // The attacks of the king's own pawns, taken from its square, are the squares an enemy pawn
    // checks from: a black king on 44 is hit by white pawns on 35 and 37.
    const Bitboard pawnChecks = pieceAttacks[WHITE_PAWN + o][k];
    const Bitboard rookLines = getRookAttacks(k, all);
    const Bitboard bishopLines = getBishopAttacks(k, all);
    const Bitboard knightChecks = pieceAttacks[KNIGHT][k];
    const Bitboard allowed = includeCaptures ? ~pos->colorPieces[c] : ~all;
    const Bitboard own = pos->colorPieces[c];
    const Bitboard rooksQueens = pos->pieceBitboards[WHITE_ROOK + c] | pos->pieceBitboards[WHITE_QUEEN + c];
    const Bitboard bishopsQueens = pos->pieceBitboards[WHITE_BISHOP + c] | pos->pieceBitboards[WHITE_QUEEN + c];

    for (int i = 0; i < p->attackSetCount; ++i) {
        const Square from = p->attackSets[i].square;
        const Bitboard t = p->attackSets[i].targets & allowed;
        const Piece kind = pieceType(pos->board[from]);
        Bitboard checks = 0;
        bool discovered = false;
        if (rookLines & squareBit[from]) {
            // A piece on rookLines is the first one the king sees there. The attack from its
            // square stops at the next blocker, so behind holds at most one piece, the one that
            // would be uncovered.
            const Bitboard behind = getRookAttacks(from, all) & squaresBehind[from][k] & own;
            if (behind & rooksQueens) {
                // Targets between king and slider keep the line closed: with the king on 60, a
                // rook on 4 and a pawn on 28, the push to 36 gives no check. Every other target
                // uncovers the slider, so direct checks need no test after this.
                checks = t & ~squaresBetween[k][getHighestSquare(behind)];
                discovered = true;
            }
        } else if (bishopLines & squareBit[from]) {
            const Bitboard behind = getBishopAttacks(from, all) & squaresBehind[from][k] & own;
            if (behind & bishopsQueens) {
                checks = t & ~squaresBetween[k][getHighestSquare(behind)];
                discovered = true;
            }
        }
        if (!discovered) {
            switch (kind) {
            case ROOK: checks = t & rookLines; break;
            case BISHOP: checks = t & bishopLines; break;
            case QUEEN: checks = t & (rookLines | bishopLines); break;
            case KNIGHT: checks = t & knightChecks; break;
            case PAWN: checks = t & pawnChecks; break;
            default: break;
            }
        }
        if (kind == KING) {
            // King targets that are not adjacent are castlings. The rook lands halfway, on 5 for 4
            // to 6 and on 3 for 4 to 2, and the king's old square is cleared because it no longer
            // blocks the rook.
            Bitboard castlings = t & ~pieceAttacks[KING][from];
            Square to;
            while ((to = popHighestSquare(&castlings)) >= 0) {
                const Square rookTo = (from + to) / 2;
                if (getRookAttacks(rookTo, all & squareClearBit[from]) & squareBit[k]) checks |= squareBit[to];
            }
        }
        if (from == hashFrom) checks &= ~hashTarget;
        const int base = historyIndex(composeSimpleMove(from, 0), pos);
        Square to;
        while ((to = popHighestSquare(&checks)) >= 0)
            insertSorted(
                p->moves, &p->count,
                scored(composeSimpleMove(from, to), int(p->historyTable->counters[base + to]) - HISTORY_OFFSET));
    }
}

// Appends the four promotions of a pawn onto to: queen first.
inline void appendEvasionPromotions(MovePicker* p, Square from, Square to, int queenScore, int victimTerm)
{
    appendMove(p->moves, &p->count, composeScoredMove(from, to, QUEEN, queenScore));
    appendMove(p->moves, &p->count, composeScoredMove(from, to, ROOK, promotionScoreBase[ROOK] + victimTerm));
    appendMove(p->moves, &p->count, composeScoredMove(from, to, BISHOP, promotionScoreBase[BISHOP] + victimTerm));
    appendMove(p->moves, &p->count, composeScoredMove(from, to, KNIGHT, promotionScoreBase[KNIGHT] + victimTerm));
}

// Captures, promotions and quiet replies all go unsorted into one list, which is sorted at the
// end. King steps are tested for attacks, while moves of pinned pieces are not filtered out. The
// attack sets are neither read nor written.
template <Color c> void generateEvasionsOf(MovePicker* p)
{
    constexpr Color o = 1 - c;
    Position* pos = p->position;
    p->count = p->deferredCount = p->nextIndex = 0;
    const Bitboard all = pos->allPieces;
    const Square king = pos->kingSquare[c];
    const Bitboard checkers = getAttackers(pos, king, o, all);

    Bitboard steps = pieceAttacks[KING][king] & ~pos->colorPieces[c];
    // With the king still on the board it would shield the square behind it: a rook on 60 checking
    // a king on 28 also covers 20.
    const Bitboard withoutKing = all & squareClearBit[king];
    Square to;
    while ((to = popHighestSquare(&steps)) >= 0) {
        if (getAttackers(pos, to, o, withoutKing)) continue;
        const Move move = composeSimpleMove(king, to);
        const Piece victim = pos->board[to];
        appendMove(p->moves, &p->count,
                   scored(move, victim ? captureScore(victim, WHITE_KING + c) : historyScore(pos, p, move)));
    }

    // Clearing the lowest bit leaves zero only when there is a single checker. Against two, no
    // single capture or block helps, so the king steps are all there is.
    if (checkers && (checkers & (checkers - 1)) == 0) {
        const Square checker = getHighestSquare(checkers);
        const Piece checkerPiece = pos->board[checker];
        const int victimTerm = 6 * captureOrder[checkerPiece];
        Bitboard capturers = getAttackers(pos, checker, c, all) & squareClearBit[king];
        Square from;
        while ((from = popHighestSquare(&capturers)) >= 0) {
            const Piece attacker = pos->board[from];
            if (attacker == WHITE_PAWN + c && (squareBit[from] & seventhRank[c])) {
                appendEvasionPromotions(p, from, checker, 4000 + victimTerm, victimTerm);
                continue;
            }
            const Move move = composeSimpleMove(from, checker);
            int score = captureScore(checkerPiece, attacker);
            // Only an attacker worth more than the checker is put to the exchange test. If it
            // fails, queen takes pawn drops from 6 - 5 = 1 to -27999, behind a quiet move with a
            // zero counter.
            if (pieceValue[attacker] > pieceValue[checkerPiece] && !isExchangeNotLosing(pos, move))
                score -= LOSING_EVASION_PENALTY;
            appendMove(p->moves, &p->count, scored(move, score));
        }

        if (pieceType(checkerPiece) == PAWN) {
            if (pos->enPassantSquare >= 0) {
                const Square ep = pos->enPassantSquare;
                // A pawn that checks right after a double step is the one taken en passant. The
                // takers stand where an enemy pawn on the en passant square would attack, and
                // their score of 112 exceeds the 29 of the best ordinary capture.
                Bitboard takers = pieceAttacks[WHITE_PAWN + o][ep] & pos->pieceBitboards[WHITE_PAWN + c];
                while ((from = popHighestSquare(&takers)) >= 0)
                    appendMove(p->moves, &p->count, scored(composeSimpleMove(from, ep), pieceValue[WHITE_PAWN]));
            }
        } else if (pieceType(checkerPiece) != KNIGHT && pieceType(checkerPiece) != KING) {
            // Only sliders get here. One that stands next to the king has no squares between, and
            // the loop does nothing.
            Bitboard blocks = squaresBetween[checker][king];
            Square block;
            while ((block = popHighestSquare(&blocks)) >= 0) {
                // The king is cut out because stepping into the line does not block it.
                Bitboard reachers = reachersOf(pos, block, c) & squareClearBit[king];
                while ((from = popHighestSquare(&reachers)) >= 0) {
                    if (pos->board[from] == WHITE_PAWN + c && (squareBit[from] & seventhRank[c])) {
                        // A losing queen promotion gets 4000 - 32000 = -28000, just below the
                        // underpromotions at -27996 to -27998.
                        const int queenScore = isExchangeNotLosing(pos, composeMove(from, block, QUEEN)) ? 4000
                                                                                                         : 4000 - 32000;
                        appendEvasionPromotions(p, from, block, queenScore, 0);
                        continue;
                    }
                    const Move move = composeSimpleMove(from, block);
                    // Losing blocks are ordered by cost, from -28001 for a pawn to -28005 for a
                    // queen, so the cheapest sacrifice comes first.
                    const int score = isExchangeNotLosing(pos, move)
                                          ? historyScore(pos, p, move)
                                          : -LOSING_EVASION_PENALTY - captureOrder[pos->board[from]];
                    appendMove(p->moves, &p->count, scored(move, score));
                }
            }
        }
    }

    // Here the hash move stays in the list and is raised to 32000, far above the 4030 of a queen
    // promotion that takes a queen. If it is not among the evasions nothing changes, and a single
    // move needs no order.
    if (p->hashMove != NO_MOVE && p->count > 1)
        for (int i = 0; i < p->count; ++i)
            if (isSameMove(p->moves[i], p->hashMove)) {
                setMoveScore(&p->moves[i], HASH_MOVE_EVASION_SCORE);
                break;
            }
    sortMoves(p);
}

}  // namespace

void insertMoveSorted(MovePicker* picker, Move move) { insertSorted(picker->moves, &picker->count, move); }

// targets may include the empty en passant square. Its victim counts 0, so the capture scores -1
// and sorts behind all others, the lowest of which is king takes pawn with 0.
void addCaptures(MovePicker* picker, const Position* position, Square from, Bitboard targets)
{
    const Piece attacker = position->board[from];
    Square to;
    while ((to = popHighestSquare(&targets)) >= 0)
        insertSorted(picker->moves, &picker->count,
                     scored(composeSimpleMove(from, to), captureScore(position->board[to], attacker)));
}

// A push finds an empty target and adds nothing, while a queen promotion that takes a rook scores
// 4000 + 6 * 4 = 4024.
int getPromotionScore(const Position* position, Square to, int promotion)
{
    return promotionScoreBase[promotion] + 6 * captureOrder[position->board[to]];
}

int getHistoryScore(const Position* position, const MovePicker* picker, Move move)
{
    return historyScore(position, picker, move);
}

// Only the queen joins the sorted captures. The other three wait in deferredMoves, so a program
// without STAGE_DEFERRED has no stage for them.
void addPromotions(MovePicker* picker, Square from, Bitboard targets)
{
    const Position* pos = picker->position;
    Square to;
    while ((to = popHighestSquare(&targets)) >= 0) {
        insertSorted(picker->moves, &picker->count,
                     composeScoredMove(from, to, QUEEN, getPromotionScore(pos, to, QUEEN)));
        appendMove(picker->deferredMoves, &picker->deferredCount,
                   composeScoredMove(from, to, ROOK, getPromotionScore(pos, to, ROOK)));
        appendMove(picker->deferredMoves, &picker->deferredCount,
                   composeScoredMove(from, to, BISHOP, getPromotionScore(pos, to, BISHOP)));
        appendMove(picker->deferredMoves, &picker->deferredCount,
                   composeScoredMove(from, to, KNIGHT, getPromotionScore(pos, to, KNIGHT)));
    }
}

void generateCaptures(MovePicker* picker)
{
    if (picker->position->activeColor == WHITE) generateCapturesOf<WHITE, true>(picker);
    else generateCapturesOf<BLACK, true>(picker);
}

// No attack sets are stored, so generateQuiets and generateChecks cannot build on this call; the
// plain quiescence program ends after it.
void generateCapturesOnly(MovePicker* picker)
{
    if (picker->position->activeColor == WHITE) generateCapturesOf<WHITE, false>(picker);
    else generateCapturesOf<BLACK, false>(picker);
}

void generateQuiets(MovePicker* picker)
{
    if (picker->position->activeColor == WHITE) generateQuietsOf<WHITE>(picker);
    else generateQuietsOf<BLACK>(picker);
}

// With includeCaptures, piece moves onto enemy squares count as well, scored by history and not by
// victim. Pawn captures are not added.
void generateChecks(MovePicker* picker, bool includeCaptures)
{
    if (picker->position->activeColor == WHITE) generateChecksOf<WHITE>(picker, includeCaptures);
    else generateChecksOf<BLACK>(picker, includeCaptures);
}

void generateEvasions(MovePicker* picker)
{
    if (picker->position->activeColor == WHITE) generateEvasionsOf<WHITE>(picker);
    else generateEvasionsOf<BLACK>(picker);
}

// Pawns are matched by pushes and not by captures, because the square is taken to be empty. The
// king is included, and a caller looking for blocks has to remove it.
Bitboard reachersOf(const Position* pos, Square square, Color color)
{
    const Bitboard all = pos->allPieces;
    const Bitboard queens = pos->pieceBitboards[WHITE_QUEEN + color];
    Bitboard result = (pieceAttacks[KING][square] & pos->pieceBitboards[WHITE_KING + color]) |
                      (pieceAttacks[KNIGHT][square] & pos->pieceBitboards[WHITE_KNIGHT + color]) |
                      (getRookAttacks(square, all) & (pos->pieceBitboards[WHITE_ROOK + color] | queens)) |
                      (getBishopAttacks(square, all) & (pos->pieceBitboards[WHITE_BISHOP + color] | queens));
    const Bitboard pawns = pos->pieceBitboards[WHITE_PAWN + color];
    if (color == WHITE) {
        // The guard keeps square - 8 on the board. For square 28 the pawn may stand on 20, or on
        // 12 if 20 is empty; the rank test limits this double step to pawns on their home rank.
        if (square >= 8) {
            if (pawns & squareBit[square - 8]) result |= squareBit[square - 8];
            else if (rankOf(square) == 3 && pos->board[square - 8] == NO_PIECE)
                result |= pawns & squareBit[square - 16];
        }
    } else if (square < 56) {
        if (pawns & squareBit[square + 8]) result |= squareBit[square + 8];
        else if (rankOf(square) == 4 && pos->board[square + 8] == NO_PIECE) result |= pawns & squareBit[square + 16];
    }
    return result;
}

Bitboard getPinnedPieces(const Position* pos, Color color)
{
    const Color other = 1 - color;
    const Square k = pos->kingSquare[other];
    const Bitboard queens = pos->pieceBitboards[WHITE_QUEEN + color];
    // The rays of an empty board find every slider lined up with the king, whatever stands
    // between.
    Bitboard sliders = (pieceAttacks[ROOK][k] & (pos->pieceBitboards[WHITE_ROOK + color] | queens)) |
                       (pieceAttacks[BISHOP][k] & (pos->pieceBitboards[WHITE_BISHOP + color] | queens));
    Bitboard pinned = 0;
    Square s;
    while ((s = popHighestSquare(&sliders)) >= 0) {
        const Bitboard between = squaresBetween[k][s];
        // An own piece of the slider's side on the line rules out a pin. Otherwise exactly one
        // blocker is pinned; with none the slider gives check, and two shield each other.
        if (between & pos->colorPieces[color]) continue;
        const Bitboard blockers = between & pos->colorPieces[other];
        if (blockers && (blockers & (blockers - 1)) == 0) pinned |= blockers;
    }
    return pinned;
}

bool isPassedPawnSquare(const Position* pos, Square square, Color color)
{
    const int file = fileOf(square);
    // The clamps keep the span on the board at the edges: file 0 looks at files 0 and 1, file 7 at
    // 6 and 7. Own pawns ahead do not matter.
    const Bitboard files = fileRangeMask[std::max(file - 1, 0)][std::min(file + 1, 7)];
    return (ranksAhead[color][square] & files & pos->pieceBitboards[WHITE_PAWN + 1 - color]) == 0;
}

// The colour comes from the pawn on square but the test runs from target, so a pawn move can be
// judged before it is made.
bool isPassedPawn(Square square, Square target, const Position* pos)
{
    const Piece pawn = pos->board[square];
    if (pieceType(pawn) != PAWN) return false;
    return isPassedPawnSquare(pos, target, pieceColor(pawn));
}
