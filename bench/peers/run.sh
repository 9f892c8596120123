#!/usr/bin/env bash
# The box store beside LevelDB and LMDB. Installs the two libraries when they
# are missing (through scripts/setup.sh), configures BUILD (default build; an
# existing build folder is reused), builds bench_peers there and runs ROUNDS
# interleaved rounds (default 5), each engine's round in a fresh process and
# a fresh directory, then prints the Markdown table of the medians with the
# load average before and after.
#   bench/peers/run.sh [BUILD [ROUNDS [bench_peers options...]]]
# e.g. bench/peers/run.sh build 5 --n 100000 --dir /var/tmp
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build}
rounds=${2:-5}
shift $(($# > 2 ? 2 : $#))

bash scripts/setup.sh libleveldb-dev liblmdb-dev

# Configuring again finds libraries installed since the folder was made.
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" >/dev/null
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
case "$type" in
  Release | RelWithDebInfo) ;;
  *) echo "warning: $build is a '${type:-no type}' build; the figures want Release or RelWithDebInfo" >&2 ;;
esac
cmake --build "$build" -j2 --target bench_peers >&2

echo "uptime before: $(uptime)" >&2
"$build/bench/peers/bench_peers" --rounds "$rounds" "$@"
echo "uptime after: $(uptime)" >&2
