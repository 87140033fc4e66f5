#!/bin/bash
# Which of two builds searches the bench faster. On a loaded or virtual
# machine the time of one run swings by tens of percent, so single runs say
# nothing: here the two benches run in turn on one pinned core, pair after
# pair, on several cores at once (half of them starting with B), and the
# figure is the median of the per-pair time ratios.
#
#   bench/compare.sh [-p pairs] [-d depth] [-c cores] [-m hash MB] buildA buildB
#
# Defaults: 12 pairs per core, depth 8, cores 1 3 5 7, Hash 64. A ratio above
# 1 means B is faster. Comparing a build with itself shows the method's own
# bias (a percent or two here); a difference smaller than that is none.
set -u
pairs=12
depth=8
cores="1 3 5 7"
hash=64
while [ $# -gt 2 ]; do
    case $1 in
    -p) pairs=$2; shift 2 ;;
    -d) depth=$2; shift 2 ;;
    -c) cores=$2; shift 2 ;;
    -m) hash=$2; shift 2 ;;
    *) break ;;
    esac
done
[ $# -eq 2 ] || { echo "usage: $0 [-p pairs] [-d depth] [-c cores] [-m hash MB] buildA buildB" >&2; exit 1; }
benchA=$1/bench_search
benchB=$2/bench_search
for b in "$benchA" "$benchB"; do
    [ -x "$b" ] || { echo "no $b" >&2; exit 1; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Seconds of one bench run on a core.
seconds() {
    local start end
    start=$(date +%s.%N)
    taskset -c "$2" "$1" --signature "$depth" --hash "$hash" >/dev/null
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", e - s }'
}

# One core's pairs, written as tA/tB per line.
pairsOn() {
    local core=$1 first=$2 i ta tb
    for i in $(seq 1 "$pairs"); do
        if [ $(((i + first) % 2)) -eq 0 ]; then
            ta=$(seconds "$benchA" "$core"); tb=$(seconds "$benchB" "$core")
        else
            tb=$(seconds "$benchB" "$core"); ta=$(seconds "$benchA" "$core")
        fi
        awk -v a="$ta" -v b="$tb" 'BEGIN { printf "%.4f\n", a / b }'
    done >"$scratch/core$core"
}

k=0
for c in $cores; do
    pairsOn "$c" "$k" &
    k=$((k + 1))
done
wait
cat "$scratch"/core* | sort -g | awk '
    { x[NR] = $1; s += log($1) }
    END {
        if (NR == 0) { print "no runs"; exit 1 }
        q3 = int(3 * NR / 4) + 1
        if (q3 > NR) q3 = NR
        printf "A/B time ratio: median %.3f, geometric mean %.3f, quartiles %.3f %.3f (%d pairs)\n",
            x[int((NR + 1) / 2)], exp(s / NR), x[int(NR / 4) + 1], x[q3], NR
    }'
