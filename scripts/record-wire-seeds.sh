#!/bin/sh
# Records the seed conversations of the wire fuzzer from real sensor runs:
# each run goes through dravik-wire-recorder to dravik-plcsim or to
# dravik-hostile-plc, and the recorder writes what the PLC answered, in the
# fuzzer's conversation form, to OUT_DIR/<case>. The cases: data blocks on
# the simulator, in each style, traced, with ",NoChk" and on the LOGO!
# route; then every case of dravik-hostile-plc that end_to_end/hostile_cases.txt
# lists (the list the end-to-end test runs too), with its route, block type
# and options. Then the station under the watch ("CPU, Watch") against the
# simulator: a record started, compared unchanged, changed, held, with the
# identity due or refused by the profile, and a diagnostic buffer cleared
# or read empty before; each seed is the recorded conversation with the
# watch switched on in its first bytes and the station record the run
# found (its header the fuzzer's own, the identity's time that of the
# fuzzer's clock, so that the fuzzer asks what the real run asked).
#
# Everything runs on 127.0.0.1, in throwaway folders, on ports the programs
# pick themselves; each program has a time limit. A peer that refuses its
# options (one older than the case) skips the case with a message.
# Usage: record-wire-seeds.sh BUILD_DIR OUT_DIR
set -eu

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR OUT_DIR" >&2
  exit 2
fi
absolute() { case $1 in /*) echo "$1" ;; *) echo "$(pwd)/$1" ;; esac; }
build=$(absolute "$1")
out=$(absolute "$2")
here=$(cd "$(dirname "$0")/.." && pwd)
dravik=$build/dravik
plcsim=$build/tools/dravik-plcsim
hostile=$build/tools/dravik-hostile-plc
recorder=$build/tools/dravik-wire-recorder
for program in "$dravik" "$plcsim" "$hostile" "$recorder"; do
  if [ ! -x "$program" ]; then
    echo "record-wire-seeds: $program is missing; build first (make all)" >&2
    exit 1
  fi
done
if ! command -v timeout >/dev/null; then
  echo "record-wire-seeds: needs timeout(1) (coreutils)" >&2
  exit 1
fi

# Time limits: the sensor's longest runs here wait 8 s (two connections
# that time out after 3 s each and the 2 s between them).
sensor_limit=20
recorder_limit=25
peer_limit=30

mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/dravik-seeds.XXXXXX")
running=""
cleanup() {
  for pid in $running; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

started=0
recorded=0
problems=""
problem() {
  echo "record-wire-seeds: $1: $2" >&2
  problems="$problems
  $1: $2"
}

# start LOG PROGRAM [ARG]...: starts a program that prints its ready line
# ('... ready on 127.0.0.1:PORT') first, its standard error to LOG. Sets
# pid and port; false when it did not get ready.
start() {
  log=$1
  shift
  started=$((started + 1))
  fifo=$work/ready.$started
  mkfifo "$fifo"
  "$@" >"$fifo" 2>"$log" &
  pid=$!
  running="$running $pid"
  ready=""
  read -r ready <"$fifo" || true
  rm -f "$fifo"
  port=${ready##*127.0.0.1:}
  case $port in
    '' | *[!0-9]*) return 1 ;;
  esac
}

# finish PID: waits for a program and takes it off the list; its exit
# status goes to status.
finish() {
  status=0
  wait "$1" || status=$?
  remaining=""
  for other in $running; do
    [ "$other" = "$1" ] || remaining="$remaining $other"
  done
  running=$remaining
}

stop() {
  kill "$1" 2>/dev/null || true
  finish "$1"
}

line() { printf '%s\r\n' "$@"; }

# record NAME ROUTE STYLE TYPE MODE PEER [OPTION]...: one sensor run through
# the recorder to the seed OUT_DIR/NAME.
#   ROUTE  rack (S7-300, rack 0, slot 2) or logo (LOGO!, TSAPs 01.00 02.00)
#   STYLE  Xml, Statistic or Context: the installation's Dravik.Style
#   TYPE   OB, FB, FC, DB, SFB, SFC or SDB: the run's block type
#   MODE   plain, traced (third argument Profiler.Prf), nochk ("TYPE,NoChk")
#          or watch (third argument Watch; the record in $watch_record, if
#          set, placed first; the profile's extra line in $profile_line;
#          the record the run leaves copied to OUT_DIR's work folder as
#          NAME.watch)
#   PEER   plcsim or hostile, then its options
record() {
  name=$1 route=$2 style=$3 type=$4 mode=$5 peer=$6
  shift 6
  dir=$work/$name
  mkdir "$dir"

  run=0
  [ "$route" = logo ] && run=$((run | 1))
  case $style in
    Statistic) run=$((run | 2)) ;;
    Context) run=$((run | 4)) ;;
  esac
  case $mode in
    traced) run=$((run | 8)) ;;
    nochk) run=$((run | 16)) ;;
  esac
  case $type in
    OB) code=0 ;; FB) code=1 ;; FC) code=2 ;; DB) code=3 ;;
    SFB) code=4 ;; SFC) code=5 ;; SDB) code=6 ;;
    CPU) code=8 ;;
  esac

  if [ "$peer" = plcsim ]; then
    peer_program=$plcsim
  else
    peer_program=$hostile
  fi
  if ! start "$dir/peer.log" "$peer_program" --port 0 \
      --time-limit "$peer_limit" "$@"; then
    finish "$pid"
    echo "record-wire-seeds: $name: SKIPPED, $peer does not take: $*" \
         "($(head -n 1 "$dir/peer.log"))" >&2
    skipped=$((skipped + 1))
    return 0
  fi
  peer_pid=$pid
  if ! start "$dir/recorder.log" "$recorder" --port 0 --peer-port "$port" \
      --out "$out/$name" --run "$run" --type "$code" \
      --time-limit "$recorder_limit"; then
    finish "$pid"
    stop "$peer_pid"
    problem "$name" "the recorder did not start: $(cat "$dir/recorder.log")"
    return 0
  fi
  recorder_pid=$pid

  line "$style" >"$dir/Dravik.Style"
  {
    line "IP-Addr....: 127.0.0.1"
    line "SPS-Rack...: 0"
    line "SPS-Slot...: 2"
    if [ "$route" = logo ]; then
      line "SPS-Type...: LOGO!"
      line "SPS-Local..: 01.00"
      line "SPS-Remote.: 02.00"
    else
      line "SPS-Type...: S7-300"
    fi
    line "SPS-Port...: $port"
    line "Description: Seed $name"
    [ -z "${profile_line:-}" ] || line "$profile_line"
  } >"$dir/Press7.prf"
  case $mode in
    traced) set -- Press7.prf "$type," Profiler.Prf ;;
    nochk) set -- Press7.prf "$type,NoChk" ;;
    watch) set -- Press7.prf "$type," Watch ;;
    *) set -- Press7.prf "$type," ;;
  esac
  if [ "$mode" = watch ] && [ -n "${watch_record:-}" ]; then
    cp "$watch_record" "$dir/Press7.prf.$type.watch"
  fi

  begin=$(date +%s)
  sensor=0
  (cd "$dir" && timeout "$sensor_limit" "$dravik" "$@" >sensor.out) ||
    sensor=$?
  # The recorder ends by itself once the sensor is done.
  finish "$recorder_pid"
  recorder_status=$status
  stop "$peer_pid"
  seconds=$(($(date +%s) - begin))
  if [ "$mode" = watch ] && [ -f "$dir/Press7.prf.$type.watch" ]; then
    cp "$dir/Press7.prf.$type.watch" "$work/$name.watch"
  fi

  [ "$sensor" -eq 0 ] || problem "$name" "the sensor ended with status $sensor"
  if [ "$recorder_status" -ne 0 ] || [ ! -s "$out/$name" ]; then
    problem "$name" "no seed: $(cat "$dir/recorder.log")"
    return 0
  fi
  if grep -q "time limit" "$dir/recorder.log"; then
    problem "$name" "the recorder ran to its time limit"
  fi
  recorded=$((recorded + 1))
  answers=$(sed -n 's/^dravik-wire-recorder: \([0-9]*\) answers.*/\1/p' \
    "$dir/recorder.log")
  printf '%-60s %6s bytes %3s answers %3s s\n' "$name" \
    "$(wc -c <"$out/$name" | tr -d ' ')" "$answers" "$seconds"
}

# kebab CamelCaseName: camel-case-name
kebab() {
  printf '%s\n' "$1" |
    sed -e 's/\([A-Z]\)\([A-Z][a-z]\)/\1-\2/g' \
        -e 's/\([a-z0-9]\)\([A-Z]\)/\1-\2/g' \
        -e 's/\([A-Za-z]\)\([0-9]\)/\1-\2/g' | tr '[:upper:]' '[:lower:]'
}

# byte N FILE: the Nth byte (from 0) of a file, in decimal.
byte() { od -An -tu1 -j "$1" -N1 "$2" | tr -d ' '; }

# octal N: the byte N as printf writes it.
octal() { printf '\\%03o' "$1"; }

# watched SEED OUT RUN_BITS WATCH_BYTE [BODY]: the recorded conversation
# SEED as a watched run, to OUT: RUN_BITS ORed into its run byte, the
# options byte of a watched run (bits 4-7: 1) and WATCH_BYTE
# (conversation/conversation.h), then for a record of the bytes or of the
# run's own header (WATCH_BYTE bits 2-3: 1 or 2) the length of BODY and
# BODY; then the recorded answers. SEED must have no options of its own.
watched() {
  seed=$1 target=$2 bits=$3 watch=$4 body=${5:-}
  run=$(byte 0 "$seed")
  if [ $((run & 128)) -ne 0 ]; then
    problem "$target" "$seed has options of its own"
    return 0
  fi
  {
    # shellcheck disable=SC2059
    printf "$(octal $((run | bits | 128)))$(octal "$(byte 1 "$seed")")"
    # shellcheck disable=SC2059
    printf "$(octal 16)$(octal "$watch")"
    if [ -n "$body" ]; then
      size=$(wc -c <"$body" | tr -d ' ')
      # shellcheck disable=SC2059
      printf "$(octal $((size / 256)))$(octal $((size % 256)))"
      cat "$body"
    fi
    tail -c +3 "$seed"
  } >"$target"
  printf '%-60s %6s bytes\n' "$(basename "$target")" \
    "$(wc -c <"$target" | tr -d ' ')"
}

# body RECORD OUT: a station record the sensor wrote, without its header
# line (the fuzzer writes its own), an identity's time within the day before
# the run made that of the fuzzer's clock (2026-12-15T10:32:07Z: not due);
# an older one, due on either clock, is kept.
body() {
  tail -n +2 "$1" |
    sed -e '/^identity-read=2026-12-14T10:00:00Z/b' \
        -e 's/^identity-read=.*\(\r\)$/identity-read=2026-12-15T10:32:07Z\1/' \
        >"$2"
}

skipped=0
begin_all=$(date +%s)

# The simulator: data blocks 1, 2 and 30, in every setting the run byte
# holds but the first connect.
three_blocks="--db 1:100 --db 2:20 --db 30:64"
# shellcheck disable=SC2086
{
  record plcsim-db rack Xml DB plain plcsim $three_blocks
  record plcsim-statistic rack Statistic DB plain plcsim $three_blocks
  record plcsim-context rack Context DB plain plcsim $three_blocks
  record plcsim-traced rack Xml DB traced plcsim $three_blocks
  record plcsim-nochk rack Xml DB nochk plcsim $three_blocks
  record plcsim-logo logo Xml DB plain plcsim $three_blocks
  # The station of the CPU 315 that Snap7's server plays.
  record plcsim-station rack Xml CPU plain plcsim $three_blocks
  record plcsim-station-context rack Context CPU plain plcsim $three_blocks
  record plcsim-station-traced rack Xml CPU traced plcsim $three_blocks
}

# The station under the watch. Each run that needs a record finds the one an
# earlier run left, as the sensor wrote it (its own time, within the day);
# the seed holds it with the fuzzer's time.
changed="--station program=0002:F476,firmware=V3.3.0"
station_watch() {
  name=$1 record_in=$2
  shift 2
  watch_record=$record_in
  # shellcheck disable=SC2086
  record "$name" rack Xml CPU watch plcsim $three_blocks "$@"
  watch_record=""
}
# shellcheck disable=SC2086
{
  station_watch station-watch-started ""
  first=$work/station-watch-started.watch
  if [ -f "$first" ]; then
    station_watch station-watch-no-change "$first"
    station_watch station-watch-changed "$first" $changed
    # Read more than a day before the run, on the fuzzer's clock too.
    sed 's/^identity-read=.*\(\r\)$/identity-read=2026-12-14T10:00:00Z\1/' \
      "$first" >"$work/identity-due.watch"
    station_watch station-watch-identity-due "$work/identity-due.watch"
    sed 's/^diagnostic=.*\(\r\)$/diagnostic=FFFF0000000000000000000000000000000000FF\1/' \
      "$first" >"$work/buffer-cleared.watch"
    station_watch station-watch-buffer-cleared "$work/buffer-cleared.watch"
    sed 's/^diagnostic=.*\(\r\)$/diagnostic=\1/' "$first" >"$work/buffer-empty.watch"
    station_watch station-watch-buffer-empty-before "$work/buffer-empty.watch"
  else
    problem station-watch-started "the run left no station record"
  fi
  if [ -f "$work/station-watch-changed.watch" ]; then
    station_watch station-watch-held "$work/station-watch-changed.watch" $changed
  fi
  profile_line="SPS-Ident..: No"
  station_watch station-watch-identity-refused ""
  profile_line=""
}

# The hostile PLC, case by case as end_to_end/hostile_cases.txt lists them:
# NAME ROUTE TYPE [ARGUMENT]..., fields split at spaces, '' an empty
# argument. The sensor's runs read no standard input; the list comes on 3.
cases=$here/end_to_end/hostile_cases.txt
hostile_cases=0
set -f
while read -r test_case route type arguments <&3; do
  case $test_case in '' | '#'*) continue ;; esac
  hostile_cases=$((hostile_cases + 1))
  # shellcheck disable=SC2086
  set -- $arguments
  for argument in "$@"; do
    shift
    [ "$argument" = "''" ] && argument=""
    set -- "$@" "$argument"
  done
  record "hostile-$(kebab "$test_case")" "$route" Xml "$type" plain hostile "$@"
done 3<"$cases"
set +f
if [ "$hostile_cases" -eq 0 ]; then
  problem "$cases" "lists no case"
fi

# The station's recorded conversations with the watch switched on (the
# watch byte: bits 2-3 the record, 0 none, 1 the bytes, 2 the run's own
# header and the bytes, 3 unreadable; bit 4 it cannot be replaced; bit 5,
# for the station, the profile's "SPS-Ident..: No"; bit 6 "Watch=0"). The
# run byte's bit 1 or 2 sets another style, bit 3 a traced run.
watched_seed() {
  seed=$out/$1.raw
  [ -f "$seed" ] || return 0
  shift
  watched "$seed" "$@"
}
for raw in station-watch-started station-watch-no-change station-watch-changed \
    station-watch-identity-due station-watch-buffer-cleared \
    station-watch-buffer-empty-before station-watch-held \
    station-watch-identity-refused; do
  [ -f "$out/$raw" ] && mv "$out/$raw" "$out/$raw.raw"
done
records=$work/bodies
mkdir -p "$records"
for case in station-watch-started station-watch-changed; do
  [ -f "$work/$case.watch" ] && body "$work/$case.watch" "$records/$case"
done
for case in identity-due buffer-cleared buffer-empty; do
  [ -f "$work/$case.watch" ] && body "$work/$case.watch" "$records/$case"
done
first=$records/station-watch-started
printf 'dravik station record 1 Other.prf CPU\r\nend 0\r\n' >"$records/other"
watched_seed station-watch-started "$out/plcsim-station-watch-started" 0 0
watched_seed station-watch-started "$out/plcsim-station-watch-started-context" 4 0
watched_seed station-watch-started "$out/plcsim-station-watch-started-statistic" 2 0
watched_seed station-watch-started "$out/plcsim-station-watch-record-unreadable" 8 12
watched_seed station-watch-started "$out/plcsim-station-watch-record-of-another-profile" 0 4 "$records/other"
watched_seed station-watch-no-change "$out/plcsim-station-watch-no-change" 8 8 "$first"
watched_seed station-watch-changed "$out/plcsim-station-watch-changed" 8 8 "$first"
watched_seed station-watch-changed "$out/plcsim-station-watch-changed-watch-0" 0 72 "$first"
watched_seed station-watch-changed "$out/plcsim-station-watch-record-cannot-be-replaced" 0 24 "$first"
watched_seed station-watch-identity-due "$out/plcsim-station-watch-identity-due" 0 8 "$records/identity-due"
watched_seed station-watch-buffer-cleared "$out/plcsim-station-watch-buffer-cleared" 8 8 "$records/buffer-cleared"
watched_seed station-watch-buffer-empty-before "$out/plcsim-station-watch-buffer-empty-before" 0 8 "$records/buffer-empty"
watched_seed station-watch-held "$out/plcsim-station-watch-held" 8 8 "$records/station-watch-changed"
watched_seed station-watch-identity-refused "$out/plcsim-station-watch-identity-refused" 0 32
rm -f "$out"/*.raw

echo "record-wire-seeds: $recorded seeds in $out, $skipped skipped," \
     "$(($(date +%s) - begin_all)) s"
if [ -n "$problems" ]; then
  echo "record-wire-seeds: not as expected:$problems" >&2
  exit 1
fi
