#!/bin/sh
# Compares the fast paths of the table transfer against row by row on seeded
# mutations of the demo databases for SECONDS (default 600), starting at seed
# $PRB_COMPARE_SEED (default: drawn from the clock). Each seed draws its kind
# of case: embedded databases (the one statement against row by row), or the
# destination, and some of the time the source too, reached over ODBC through
# the SQLite ODBC driver behind a strict server's rules (blocks and held
# writes against row by row; build/bin/prebacivanje-cli-over-odbc). --embedded
# or --odbc draws only that kind. A difference is shrunk to the fewest
# mutations and options that still show it and saved under
# compare-paths/seed-N (case.txt and both runs' databases and logs).
# Usage: scripts/compare-paths.sh [--embedded|--odbc] [SECONDS]   (after a build in ./build)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
tests="$here/build/bin/test_cli"
[ -x "$tests" ] || { echo "compare-paths: build first ($tests is missing)" >&2; exit 2; }
over=mixed
case ${1:-} in
    --embedded) over=embedded; shift ;;
    --odbc) over=odbc; shift ;;
esac
seconds=${1:-600}
case $seconds in ''|*[!0-9]*) echo "usage: $0 [--embedded|--odbc] [SECONDS]" >&2; exit 2 ;; esac
seed=${PRB_COMPARE_SEED:-$(( $(date +%s) % 1000000 ))}
save="$here/compare-paths"
mkdir -p "$save"
echo "compare-paths: $over cases, seeds from $seed for ${seconds}s; differences go to $save"
PRB_COMPARE_SECONDS=$seconds PRB_COMPARE_SEED=$seed PRB_COMPARE_SAVE=$save PRB_COMPARE_OVER=$over \
    "$tests" --gtest_filter='ComparePathsTest.*'
