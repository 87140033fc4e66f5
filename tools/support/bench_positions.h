#ifndef CORVINA_TOOLS_SUPPORT_BENCH_POSITIONS_H
#define CORVINA_TOOLS_SUPPORT_BENCH_POSITIONS_H

// The fixed positions of the search bench and of the node-count signature:
// openings, middlegames, endgames, positions in check and with promotions.
constexpr int BENCH_DEPTH = 9;
constexpr int BENCH_POSITION_COUNT = 30;

// The node-count signature: the total of single-threaded searches of all the
// positions to SIGNATURE_DEPTH, each from an empty table. Any change of the
// search, the move ordering or the evaluation changes it; a deliberate change
// updates it in the same commit ("bench_search --signature" prints it).
constexpr int SIGNATURE_DEPTH = 6;
constexpr unsigned long long SEARCH_NODE_SIGNATURE = 706112;
// The same total at a depth that reaches the null-move verification, the
// singular extension and the internal deepening of non-PV nodes, which
// depth 6 never does ("bench_search --signature 9" prints it). Checked in
// optimised builds only.
constexpr int DEEP_SIGNATURE_DEPTH = 9;
constexpr unsigned long long DEEP_SEARCH_NODE_SIGNATURE = 7760685;

constexpr const char* benchPositions[BENCH_POSITION_COUNT] = {
    // Openings.
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2",
    "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
    "rnbqk2r/ppp1bppp/4pn2/3p4/2PP4/2N2N2/PP2PPPP/R1BQKB1R w KQkq - 2 5",
    "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2P2N2/PP1P1PPP/RNBQK2R w KQkq - 1 5",
    // Middlegames.
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R1BQKB1R w KQ - 0 8",
    "r2q1rk1/pp1b1ppp/2n1pn2/2bp4/8/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 4 10",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1P2PN2/PBQNBPPP/R4RK1 w - - 4 11",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3BPP2/2NB4/PPPQ2PP/R4R1K w - - 2 14",
    "3r1rk1/p4ppp/1qp1b3/4P3/1p2nQ2/1P4P1/PB3PBP/R3R1K1 b - - 0 19",
    "r1bqr1k1/pp3pbp/2pp1np1/4n3/2P1P3/2N1BP2/PP1QN1PP/R3KB1R w KQ - 1 11",
    "rnb2rk1/pp2qppp/2pb1n2/3p4/3P4/2NBPN2/PPQB1PPP/R3K2R w KQ - 2 9",
    "r2qkb1r/1p1n1ppp/p2pbn2/4p3/4P3/1NN1BP2/PPPQ2PP/R3KB1R w KQkq - 1 10",
    // Checks, tactics.
    "r1bqkbnr/pppp1Bpp/2n5/4p3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 0 3",
    "rnbqk1nr/pppp1ppp/4p3/8/1b1PP3/8/PPP2PPP/RNBQKBNR w KQkq - 1 3",
    "r1b1k2r/ppppnppp/2n2q2/2b5/3NP3/2P1B3/PP3PPP/RN1QKB1R w KQkq - 3 7",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    // Endgames.
    "8/8/8/8/8/8/6k1/4K2R w K - 0 1",
    "8/5k2/8/3P4/8/8/8/3K4 w - - 0 1",
    "8/8/4k3/8/2R5/8/4PK2/r7 b - - 0 50",
    "6k1/5pp1/7p/8/8/7P/5PP1/3R2K1 w - - 0 40",
    "8/8/1p1k4/p1p5/P1P2K2/1P6/8/8 w - - 0 45",
    "8/5pk1/6p1/3B4/8/6P1/5PK1/3b4 w - - 0 60",
    "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
    // Promotions.
    "8/P7/8/8/8/8/6kp/K7 w - - 0 1",
    "3r2k1/1P3ppp/8/8/8/8/5PPP/6K1 w - - 0 30",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
};

#endif
