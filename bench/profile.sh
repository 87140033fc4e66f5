#!/bin/bash
# Profiles of the search bench (single thread, fixed depth, the signature
# positions), for deciding what to make faster.
#
#   bench/profile.sh [callgrind|cache|perf] [depth] [build directory] [hash MB]
#
# callgrind  instruction counts per function (valgrind; reproducible however
#            loaded the machine is: the measure to decide by)
# cache      the same with a cache model: misses of the first level and of a
#            2 MB last level (about what one core has to itself)
# perf       time samples per function (linux-perf; a software clock, so it
#            works where the processor's counters are not available; shows
#            the memory stalls the instruction counts cannot)
#
# Defaults: callgrind, depth 8, build/x86-64, the start-up table (4 MB; a
# GUI's 64 MB or more shows the table's memory stalls as play has them). The
# output files go to /tmp.
set -eu
mode=${1:-callgrind}
depth=${2:-8}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${3:-$root/build/x86-64}
bench=$build/bench_search
hash=${4:-}
args=(--signature "$depth")
[ -n "$hash" ] && args+=(--hash "$hash")
[ -x "$bench" ] || { echo "no $bench: run make build first" >&2; exit 1; }

case $mode in
callgrind)
    valgrind --tool=callgrind --callgrind-out-file=/tmp/corvina-callgrind.out "$bench" "${args[@]}"
    callgrind_annotate /tmp/corvina-callgrind.out | head -60
    ;;
cache)
    valgrind --tool=cachegrind --cache-sim=yes --LL=2097152,16,64 \
        --cachegrind-out-file=/tmp/corvina-cachegrind.out "$bench" "${args[@]}"
    cg_annotate /tmp/corvina-cachegrind.out | head -60
    ;;
perf)
    perf record -e cpu-clock -F 2000 -o /tmp/corvina-perf.data "$bench" "${args[@]}"
    perf report -i /tmp/corvina-perf.data --stdio | grep -v '^#' | head -40
    ;;
*)
    echo "unknown mode $mode" >&2
    exit 1
    ;;
esac
