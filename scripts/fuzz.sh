#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for SECONDS
# (default 60), starting from its seeds in fuzz/corpus/<target>/.
# Fails on any crash, hang (an input taking over 5 s), leak or broken
# property; the input that did it is kept in build-fuzz/findings/.
#   scripts/fuzz.sh [SECONDS]          every target
#   FUZZ_TARGETS="sql_translate jet_sql" scripts/fuzz.sh 30
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
case "$SECONDS_EACH" in ''|*[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;; esac

bash scripts/install-deps.sh --fuzz
BUILD_DIR=${BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPRB_FUZZ=ON \
  -DPRB_BUILD_TESTS=OFF -DPRB_BUILD_BENCH=OFF -DPRB_BUILD_UI=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target fuzz_all

TARGETS=${FUZZ_TARGETS:-$(sed -n 's/^set(PRB_FUZZ_TARGETS \(.*\))$/\1/p' fuzz/CMakeLists.txt)}
FINDINGS="$BUILD_DIR/findings"
mkdir -p "$FINDINGS"
failed=()
for t in $TARGETS; do
  work="$BUILD_DIR/corpus/$t"      # grows with what the runs find; the seeds stay as they are
  mkdir -p "$work" "$FINDINGS/$t"
  echo "== fuzz_$t: ${SECONDS_EACH}s" >&2
  if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      "$BUILD_DIR/bin/fuzz_$t" -max_total_time="$SECONDS_EACH" -timeout=5 -rss_limit_mb=2048 \
      -max_len=4096 -print_final_stats=1 -artifact_prefix="$FINDINGS/$t/" \
      "$work" "fuzz/corpus/$t" 2>"$BUILD_DIR/fuzz_$t.log"; then
    failed+=("$t")
    tail -40 "$BUILD_DIR/fuzz_$t.log" >&2
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$BUILD_DIR/fuzz_$t.log" | sed "s/^/   /" >&2 || true
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]} (inputs in $FINDINGS/)" >&2
  exit 1
fi
echo "All fuzz targets ran ${SECONDS_EACH}s each without a finding" >&2
