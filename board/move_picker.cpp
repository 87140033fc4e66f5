/*
 * Hands out a node's moves one at a time and produces each batch once the one before is used up.
 * An init function resets the picker and sets stage to the start entry of one program; nextMove
 * then walks stageProgram from there, refilling moves at each stage until STAGE_END. Captures that
 * fail the exchange test are parked in deferredMoves and return at STAGE_DEFERRED, if the program
 * has that stage. The tests read the picker's position at the moment of the call, so a move handed
 * out must be unmade before the next call. The stage tables must be filled before the first init
 * call.
 */
#include "board/move_picker.h"

#include "board/assertions.h"
#include "board/legality.h"
#include "board/move_generation.h"
#include "board/see.h"

int stageProgram[STAGE_PROGRAM_SIZE];
int stageProgramStart[STAGE_PROGRAM_COUNT];

namespace {

inline void resetPicker(MovePicker* p, Position* position, PlyRecord* plyRecord, HistoryTable* historyTable,
                        int program)
{
    // The picker keeps plain pointers, so position, plyRecord and historyTable must outlive it;
    // pickKillers accepts a null plyRecord.
    p->position = position;
    p->plyRecord = plyRecord;
    p->historyTable = historyTable;
    p->hashMove = NO_MOVE;
    p->count = p->deferredCount = p->nextIndex = p->attackSetCount = 0;
    for (bool& taken : p->killerTaken) taken = false;
    p->stage = stageProgramStart[program];
}

// A killer is handed out only when it is a quiet, non-promoting move of the
// stored piece that the capture stage and the hash move have not covered.
inline bool isValidKiller(const MovePicker* p, std::uint32_t killer)
{
    const Position* pos = p->position;
    const Move move = killer & 0xFFFF;
    const Square from = getFrom(move), to = getTo(move);
    // The upper 16 bits of a killer hold the code of the piece that made it. The move counts only
    // while that same piece stands on its from square.
    if (pos->board[to] != NO_PIECE || pos->board[from] != Piece(killer >> 16)) return false;
    if (getPromotion(move) != 0 || isSameMove(move, p->hashMove)) return false;
    // An en-passant capture lands on an empty square, so the test for an occupied target above
    // lets it through and it needs a test of its own.
    if (pieceType(pos->board[from]) == PAWN && to == pos->enPassantSquare) return false;
    return isPseudoLegal(*pos, move);
}

void pickKillers(MovePicker* p)
{
    for (bool& taken : p->killerTaken) taken = false;
    p->nextIndex = p->count = 0;
    if (p->plyRecord == nullptr) return;
    const std::uint32_t* killers = p->plyRecord->killers;
    static constexpr int slotScore[4] = {4, 3, 2, 1};
    for (int slot = 0; slot < 4; ++slot) {
        // Slots 2 and 3 are a reserve, tried when neither of the first two was accepted, so at
        // most two killers come out.
        if (slot == 2 && (p->killerTaken[0] || p->killerTaken[1])) break;
        // The same move in two slots is handed out once.
        bool repeated = false;
        // Comparing with accepted slots is enough: a rejected earlier copy says nothing about this
        // slot, whose stored piece may differ.
        for (int earlier = 0; earlier < slot; ++earlier)
            repeated |= p->killerTaken[earlier] && isSameMove(killers[earlier], killers[slot]);
        if (!repeated && isValidKiller(p, killers[slot])) {
            // The score replaces the piece code in the upper half: slot 0 yields its move with
            // score 4, slot 3 with score 1.
            p->moves[p->count++] = (killers[slot] & 0xFFFF) | Move(slotScore[slot]) << 16;
            p->killerTaken[slot] = true;
        }
    }
}

}  // namespace

void initSearchPicker(MovePicker* picker, Position* position, PlyRecord* plyRecord, HistoryTable* historyTable,
                      Move hashMove, bool inCheck)
{
    resetPicker(picker, position, plyRecord, historyTable, inCheck ? PROGRAM_EVASIONS : PROGRAM_SEARCH);
    picker->hashMove = hashMove;
    // The hash move is placed in the list ahead of any generation, so the first nextMove call
    // returns it before advancing the stage. In check it is only stored in hashMove and the list
    // starts empty.
    if (!inCheck && hashMove != NO_MOVE) {
        picker->moves[0] = hashMove;
        picker->count = 1;
    }
}

void initQuiescencePicker(MovePicker* picker, Position* position, PlyRecord* plyRecord, HistoryTable* historyTable,
                          int depth, bool inCheck)
{
    // Being in check outranks depth. Otherwise depth 0 and above selects the program with checks,
    // and negative depths the one without.
    resetPicker(picker, position, plyRecord, historyTable,
                inCheck      ? PROGRAM_EVASIONS
                : depth >= 0 ? PROGRAM_QUIESCENCE_CHECKS
                             : PROGRAM_QUIESCENCE);
}

void initMatePicker(MovePicker* picker, Position* position, HistoryTable* historyTable)
{
    resetPicker(picker, position, nullptr, historyTable, PROGRAM_CAPTURES_CHECKS);
}

void initMoveList(MovePicker* picker, Position* position)
{
    resetPicker(picker, position, nullptr, nullptr, PROGRAM_CAPTURES_CHECKS);
}

// Serves the current list first, and moves on to the next stage when the list is used up. A stage
// that yields nothing just causes another turn of the loop. As the stage is advanced before
// anything is generated, the start entry of a program is not itself generated.
Move nextMove(MovePicker* p)
{
    for (;;) {
        CORVINA_ASSERT(p->count >= 0 && p->count <= MAX_PICKER_MOVES && p->nextIndex >= 0 && p->nextIndex <= p->count &&
                       p->deferredCount >= 0 && p->deferredCount <= MAX_PICKER_MOVES && p->stage >= 0 &&
                       p->stage < STAGE_PROGRAM_SIZE);
        if (p->nextIndex < p->count) {
            const Move e = p->moves[p->nextIndex++];
            switch (stageProgram[p->stage]) {
            case STAGE_CAPTURES:
            case STAGE_CAPTURES_ONLY: {
                Position* pos = p->position;
                // Taking something worth at least the capturing man cannot lose material, so the
                // costly exchange evaluation is skipped. A pawn (112) taking a pawn returns here,
                // while an en-passant capture sees an empty target worth 0 and goes on to the
                // evaluation.
                if (pieceValue[pos->board[getFrom(e)]] <= pieceValue[pos->board[getTo(e)]]) return e;
                if (isExchangeNotLosing(pos, e)) return e;
                if (p->deferredCount < MAX_PICKER_MOVES) p->deferredMoves[p->deferredCount++] = e;
                continue;
            }
            case STAGE_QUIET_CHECKS:
                if (isExchangeNotLosing(p->position, e)) return e;
                continue;
            default: return e;
            }
        }
        // The stage stays on STAGE_END, so further calls keep returning NO_MOVE instead of running
        // into the entries of the next program.
        if (stageProgram[p->stage] == STAGE_END) return NO_MOVE;
        ++p->stage;
        switch (stageProgram[p->stage]) {
        case STAGE_END: return NO_MOVE;
        case STAGE_CAPTURES: generateCaptures(p); break;
        case STAGE_CAPTURES_ONLY: generateCapturesOnly(p); break;
        case STAGE_KILLERS: pickKillers(p); break;
        case STAGE_QUIETS: generateQuiets(p); break;
        case STAGE_DEFERRED:
            // Deferred captures keep the order in which they were parked and are returned through
            // the default case above, without a second exchange test.
            for (int i = 0; i < p->deferredCount; ++i) p->moves[i] = p->deferredMoves[i];
            p->count = p->deferredCount;
            p->nextIndex = 0;
            break;
        case STAGE_EVASIONS: generateEvasions(p); break;
        case STAGE_CHECKS: generateChecks(p, true); break;
        case STAGE_QUIET_CHECKS: generateChecks(p, false); break;
        default: break;
        }
    }
}

bool containsMove(const MovePicker* picker, Move move)
{
    for (int i = 0; i < picker->count; ++i)
        if (isSameMove(picker->moves[i], move)) return true;
    return false;
}

// Removes the first match and closes the gap, which keeps the order of the rest. nextIndex is not
// adjusted, and a loop over the list must look at the same index again after a removal.
void removeMove(MovePicker* picker, Move move)
{
    for (int i = 0; i < picker->count; ++i)
        if (isSameMove(picker->moves[i], move)) {
            for (int j = i + 1; j < picker->count; ++j) picker->moves[j - 1] = picker->moves[j];
            --picker->count;
            return;
        }
}

void appendMoveToList(MovePicker* picker, Move move)
{
    if (picker->count < MAX_PICKER_MOVES) picker->moves[picker->count++] = move;
}

// Positive when b has the higher score and so belongs in front: scores 3 and 7 give 4.
int compareMoveScores(Move a, Move b) { return getMoveScore(b) - getMoveScore(a); }

void sortMoves(MovePicker* picker)
{
    // Insertion sort: stable, no allocation, and the lists are short.
    Move* moves = picker->moves;
    for (int i = 1; i < picker->count; ++i) {
        const Move m = moves[i];
        int j = i;
        // Strictly greater keeps equal scores in their order: with scores 2, 5, 5 the second 5
        // passes the 2 and stops behind the first 5.
        while (j > 0 && compareMoveScores(moves[j - 1], m) > 0) {
            moves[j] = moves[j - 1];
            --j;
        }
        moves[j] = m;
    }
}
