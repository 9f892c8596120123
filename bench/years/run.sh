#!/bin/sh
# Measures shops of 1, 2, 5 and 10 years (400 bills a day, 100,000 products,
# 10,000 customers) with bench_core: each shop is generated once under the
# temp folder and kept; one run first (the open that checks the files and
# leaves their checkpoints), then RUNS measured runs, each line prefixed
# with the years and the load average at its start.
#   bench/years/run.sh build/bench/core/bench_core [RUNS] [YEARS...] > years.log
#   python3 bench/years/chart.py years.log docs/performance-years.png
set -e
bench=$1
runs=${2:-3}
shift 2 || shift $#
years=${*:-1 2 5 10}
for y in $years; do
  "$bench" --years "$y" > /dev/null || true
  i=1
  while [ "$i" -le "$runs" ]; do
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    "$bench" --years "$y" | sed -n "s|^RESULT |RESULT years=$y load=$(echo "$load" | tr ' ' ',') |p" || true
    i=$((i + 1))
  done
done
