#!/bin/sh
# Runs every fuzz target of a built tree for a given time each, starting
# from the seed corpus in fuzz/corpus/<target>/. New inputs go to the build
# tree, never into the seed corpus; a finding is saved there too and ends
# the run with a non-zero status.
# Usage: fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$1
seconds=$2
shift 2
targets=${*:-command_line profile tsap result_document split_lines wire change_record szl_records station_record}

# A leak or any sanitizer report is a finding; abort so libFuzzer saves it.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:halt_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
for target in $targets; do
  binary="$build/fuzz/${target}_fuzzer"
  work="$build/fuzz-corpus/$target"
  findings="$build/fuzz-findings/$target"
  mkdir -p "$work" "$findings"
  dict=""
  [ -f "$here/$target.dict" ] && dict="-dict=$here/$target.dict"
  log="$build/fuzz-findings/$target.log"
  # shellcheck disable=SC2086
  if "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/" $dict \
      "$work" "$here/corpus/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz: $target: ${runs:-?} runs in ${seconds}s, no finding"
  else
    echo "fuzz: $target: FINDING, see $log and $findings/" >&2
    tail -n 40 "$log" >&2
    status=1
  fi
done
exit $status
