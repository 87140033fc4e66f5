#!/bin/bash
# Nodes per second of our builds against Glaurung 2.2 and Toga II 3.0
# (Debian packages glaurung and toga2), one thread each, talking UCI only.
# Every position is searched by every engine in turn before the next
# position starts (the order rotates), so a change of machine load hits all
# engines alike; the figures are medians of the per-position ratios.
#
#   tools/speed_ratio.sh [-t movetime_ms] [-r rounds] [x86-64 binary] [i386 binary]
#
# Defaults: 1000 ms, 1 round, build/x86-64/corvina and build/i386/corvina (a
# missing i386 binary is skipped). With several rounds every engine searches
# every position once per round; a position's figure is its total nodes over
# its total time.
set -u
movetime=1000
rounds=1
while [ $# -gt 0 ]; do
    case $1 in
    -t) movetime=$2; shift 2 ;;
    -r) rounds=$2; shift 2 ;;
    *) break ;;
    esac
done
root=$(cd "$(dirname "$0")/.." && pwd)
ours64=${1:-$root/build/x86-64/corvina}
ours32=${2:-$root/build/i386/corvina}
# the engines run in a scratch directory: absolute paths
ours64=$(readlink -f "$ours64"); ours32=$(readlink -f "$ours32")
glaurung=${GLAURUNG:-/usr/games/glaurung}
toga=${TOGA:-/usr/games/toga2}

for e in "$ours64" "$glaurung" "$toga"; do
    [ -x "$e" ] || { echo "missing engine: $e" >&2; exit 1; }
done
names=(x86-64 glaurung toga)
engines=("$ours64" "$glaurung" "$toga")
if [ -x "$ours32" ]; then names+=(i386); engines+=("$ours32"); fi

# Middlegames and endgames with play left in them (no forced mates within
# a second, no bitbase or table positions).
positions=(
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R1BQKB1R w KQ - 0 8"
    "r2q1rk1/pp1b1ppp/2n1pn2/2bp4/8/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 4 10"
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10"
    "2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1P2PN2/PBQNBPPP/R4RK1 w - - 4 11"
    "3r1rk1/p4ppp/1qp1b3/4P3/1p2nQ2/1P4P1/PB3PBP/R3R1K1 b - - 0 19"
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"
    "6k1/5pp1/7p/8/8/7P/5PP1/3R2K1 w - - 0 40"
    "8/5pk1/6p1/3B4/8/6P1/5PK1/3b4 w - - 0 60"
)

# Nodes and milliseconds of one search: the last info line with both time
# and nodes (every engine sends one when it stops).
measure() {
    local engine=$1 fen=$2
    {
        echo uci
        # each engine takes the name it knows and ignores the others
        echo "setoption name Threads value 1"
        echo "setoption name Number of Threads value 1"
        echo "setoption name Number Of Threads value 1"
        echo "setoption name Hash value 64"
        echo isready
        echo ucinewgame
        echo "position fen $fen"
        echo "go movetime $movetime"
        sleep "$(awk -v t="$movetime" 'BEGIN { print t / 1000 + 0.7 }')"
        echo quit
    } | "$engine" 2>/dev/null | awk '
        / time / && / nodes / {
            for (i = 1; i < NF; ++i) {
                if ($i == "time") t = $(i + 1)
                if ($i == "nodes") n = $(i + 1)
            }
        }
        END { printf "%d %d\n", n, t }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# engines may write logs into their working directory: give them a scratch one
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
tmp=$scratch/ratios

count=${#engines[@]}
declare -A nps
printf "%-4s" "pos"
for n in "${names[@]}"; do printf " %10s" "$n"; done
printf "   x86-64/glaurung  x86-64/toga  i386/toga\n"
for p in "${!positions[@]}"; do
    declare -A nodes=() millis=()
    for r in $(seq 1 "$rounds"); do
        for k in $(seq 0 $((count - 1))); do
            e=$(( (k + p + r) % count ))
            read -r n t < <(measure "${engines[$e]}" "${positions[$p]}")
            nodes[$e]=$(( ${nodes[$e]:-0} + n ))
            millis[$e]=$(( ${millis[$e]:-0} + t ))
        done
    done
    for e in $(seq 0 $((count - 1))); do
        nps[$p,$e]=$(( millis[$e] > 0 ? nodes[$e] * 1000 / millis[$e] : 0 ))
    done
    printf "%-4s" "$((p + 1))"
    for e in $(seq 0 $((count - 1))); do printf " %10s" "${nps[$p,$e]}"; done
    r1=$(awk -v a="${nps[$p,0]}" -v b="${nps[$p,1]}" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')
    r2=$(awk -v a="${nps[$p,0]}" -v b="${nps[$p,2]}" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')
    r3=-
    [ "$count" -gt 3 ] && r3=$(awk -v a="${nps[$p,3]}" -v b="${nps[$p,2]}" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')
    printf "   %15s %12s %10s\n" "$r1" "$r2" "$r3"
    echo "$r1" >>"$tmp.g"
    echo "$r2" >>"$tmp.t"
    echo "$r3" >>"$tmp.i"
done
echo "median x86-64/glaurung $(median <"$tmp.g")  (goal 1.3)"
echo "median x86-64/toga     $(median <"$tmp.t")"
[ "$count" -gt 3 ] && echo "median i386/toga       $(median <"$tmp.i")  (goal 1.3)"
