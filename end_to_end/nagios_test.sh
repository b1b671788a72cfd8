#!/bin/sh
# check_dravik under a real monitoring core: Debian's Nagios 4 runs the
# plugin as service checks from a throwaway configuration in a temporary
# folder (its own nagios.cfg with interval_length=1, objects, status file,
# lock, command file and log, run as the calling user), against
# dravik-plcsim on a free loopback port and against a loopback port where
# nothing listens. The test reads back from the core's status.dat the
# state, state type, plugin output, long output and performance data the
# core took from each check: OK with the blocks' performance data, CRITICAL
# for the refused port, and under Watch, once the simulator has been
# restarted with another checksum and the check forced once more, a HARD
# CRITICAL state that names the block. A fourth service checks as monitors
# are usually set up, every 2 s with three attempts (retries 1 s apart),
# under a hold of one minute: the change reaches a HARD CRITICAL state
# because it is held across the attempts, stays CRITICAL while held, and is
# OK once the minute has passed. A fifth checks the station of a simulated
# CPU in STOP: HARD CRITICAL at once. A sixth watches a station (CPU, Watch):
# OK as its record starts, then, the simulator restarted with another
# program checksum and a STOP by the programming device in its diagnostic
# buffer beside another new entry, HARD CRITICAL at the forced check, each
# change and the other entry a line of its long output.
# Usage: nagios_test.sh DRAVIK DRAVIK_PLCSIM
# Exit status: 0 passed, 1 failed, 77 skipped (nagios4 missing; a failure
# when CI=true). `sh scripts/setup.sh monitor` installs nagios4-core.
set -eu

dravik=${1:?usage: nagios_test.sh DRAVIK DRAVIK_PLCSIM}
plcsim=${2:?usage: nagios_test.sh DRAVIK DRAVIK_PLCSIM}
nagios=/usr/sbin/nagios4
# How long the core may take to check a service, in seconds; it takes
# about 3 with interval_length=1.
wait_limit=60

if [ ! -x "$nagios" ]; then
  if [ "${CI:-}" = true ]; then
    echo "nagios-test: $nagios is missing (sh scripts/setup.sh monitor installs nagios4-core)" >&2
    exit 1
  fi
  echo "nagios-test: $nagios is missing; skipping the test under a real monitoring core" \
    "(sh scripts/setup.sh monitor installs nagios4-core)" >&2
  exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/dravik-nagios.XXXXXX")
core=""
sim=""
station_sim=""
watched_sim=""
# Stops a process started here by its id, SIGKILL after 10 s.
stop() {
  kill "$1" 2>/dev/null || return 0
  tries=0
  while kill -0 "$1" 2>/dev/null && [ "$tries" -lt 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  kill -9 "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  [ -z "$core" ] || stop "$core"
  [ -z "$sim" ] || stop "$sim"
  [ -z "$station_sim" ] || stop "$station_sim"
  [ -z "$watched_sim" ] || stop "$watched_sim"
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

failed=0
fail() {
  echo "nagios-test: FAILED: $*" >&2
  failed=1
}

# Starts dravik-plcsim with the arguments given and sets sim and port once
# it says it is ready.
start_sim() {
  out=$scratch/sim.$$.$(date +%s%N)
  "$plcsim" --time-limit 300 "$@" >"$out" &
  sim=$!
  tries=0
  while ! grep -q 'ready on 127.0.0.1:' "$out" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$sim" 2>/dev/null; then
      echo "nagios-test: dravik-plcsim did not start: $(cat "$out")" >&2
      exit 1
    fi
    sleep 0.1
  done
  port=$(sed -n 's/.*ready on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out")
}

# A profile for an S7-300 at port $2, as $1 in the home folder.
profile() {
  printf 'IP-Addr....: 127.0.0.1\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\n'"\
"'SPS-Type...: S7 - 300\r\nSPS-ConTyp.: OP\r\nSPS-Port...: %s\r\n'"\
"'Description: Press line 7\r\n' "$2" >"$scratch/home/$1"
}

mkdir "$scratch/home" "$scratch/state" "$scratch/checkresults"
ln -s "$dravik" "$scratch/check_dravik"

# A port where nothing listens: one the simulator was given, freed again.
start_sim --port 0 --db 1:100
refused=$port
stop "$sim"
sim=""
# A CPU in STOP, for the station's check.
start_sim --port 0 --station mode=stop
station_sim=$sim
profile Station.prf "$port"
# The station the sixth service watches, as the simulator plays it by
# default.
start_sim --port 0 --station mode=run
watched_sim=$sim
watched_port=$port
profile Watched.prf "$port"
# Data blocks 1, 2 and 30 of 100, 20 and 64 bytes: load sizes 192, 112 and
# 156; DB30's checksum is changed later.
start_sim --port 0 --db 1:100 --db 2:20 --db 30:64 --info DB30:checksum=1A2B
profile Press7.prf "$port"
profile Refused.prf "$refused"
profile Held.prf "$port"

user=$(id -un)
group=$(id -gn)
cat >"$scratch/nagios.cfg" <<EOF
cfg_file=$scratch/objects.cfg
log_file=$scratch/nagios.log
debug_file=$scratch/debug.log
object_cache_file=$scratch/objects.cache
precached_object_file=$scratch/objects.precache
status_file=$scratch/status.dat
state_retention_file=$scratch/retention.dat
lock_file=$scratch/nagios.lock
temp_file=$scratch/nagios.tmp
temp_path=$scratch
command_file=$scratch/nagios.cmd
query_socket=$scratch/nagios.qh
check_result_path=$scratch/checkresults
nagios_user=$user
nagios_group=$group
interval_length=1
status_update_interval=1
check_result_reaper_frequency=1
check_external_commands=1
command_check_interval=-1
service_inter_check_delay_method=n
host_inter_check_delay_method=n
retain_state_information=0
enable_notifications=0
enable_event_handlers=0
enable_flap_detection=0
check_service_freshness=0
check_host_freshness=0
log_rotation_method=n
use_syslog=0
service_check_timeout=60
EOF
# A closing brace stands on a line of its own. The checks run once at the
# start (an hour apart after that); the watched one again when forced.
cat >"$scratch/objects.cfg" <<EOF
define timeperiod {
  timeperiod_name always
  alias           Always
  sunday          00:00-24:00
  monday          00:00-24:00
  tuesday         00:00-24:00
  wednesday       00:00-24:00
  thursday        00:00-24:00
  friday          00:00-24:00
  saturday        00:00-24:00
}

define command {
  command_name host_up
  command_line /bin/true
}

define command {
  command_name check_dravik
  command_line $scratch/check_dravik --home $scratch/home --state $scratch/state \$ARG1\$
}

define contact {
  contact_name                  nobody
  alias                         Nobody
  host_notifications_enabled    0
  service_notifications_enabled 0
  host_notification_period      always
  service_notification_period   always
  host_notification_options     n
  service_notification_options  n
  host_notification_commands    host_up
  service_notification_commands host_up
}

define host {
  host_name             plc
  alias                 The simulated PLC
  address               127.0.0.1
  check_command         host_up
  max_check_attempts    1
  check_interval        3600
  retry_interval        3600
  check_period          always
  notification_period   always
  contacts              nobody
}

# What every service of the test shares: one attempt, so that one
# failed check is HARD at once, and no check but the ones the test forces.
define service {
  name                  dravik-service
  register              0
  max_check_attempts    1
  check_interval        3600
  retry_interval        3600
  check_period          always
  notification_period   always
  contacts              nobody
}

define service {
  use                   dravik-service
  host_name             plc
  service_description   blocks
  check_command         check_dravik!Press7.prf DB,
}

define service {
  use                   dravik-service
  host_name             plc
  service_description   refused
  check_command         check_dravik!Refused.prf DB,
}

define service {
  use                   dravik-service
  host_name             plc
  service_description   watch
  check_command         check_dravik!Press7.prf DB, Watch
}

define service {
  use                   dravik-service
  host_name             plc
  service_description   station
  check_command         check_dravik!Station.prf CPU,
}

define service {
  use                   dravik-service
  host_name             plc
  service_description   station-watch
  check_command         check_dravik!Watched.prf CPU, Watch
}

# Checked all the time, with the retries a monitor usually has before a
# HARD state: 2 + (3 - 1) x 1 seconds, well below the hold of a minute.
define service {
  use                   dravik-service
  host_name             plc
  service_description   held
  max_check_attempts    3
  check_interval        2
  retry_interval        1
  check_command         check_dravik!Held.prf DB, Watch=1
}
EOF

if ! "$nagios" -v "$scratch/nagios.cfg" >"$scratch/verify.log" 2>&1; then
  cat "$scratch/verify.log" >&2
  echo "nagios-test: FAILED: nagios4 rejects the test's configuration" >&2
  exit 1
fi

# The core in the foreground of a background job, so that its id is known.
"$nagios" "$scratch/nagios.cfg" >"$scratch/core.out" 2>&1 &
core=$!

# The value of FIELD in the status of SERVICE, from status.dat.
field() {
  awk -v service="$1" -v key="$2" '
    /^servicestatus \{/ { inside = 1; name = ""; value = ""; found = 0; next }
    inside && /^\t}/ { if (name == service && found) print value; inside = 0; next }
    inside {
      line = $0; sub(/^\t/, "", line)
      at = index(line, "=")
      k = substr(line, 1, at - 1)
      if (k == "service_description") name = substr(line, at + 1)
      if (k == key) { value = substr(line, at + 1); found = 1 }
    }' "$scratch/status.dat" 2>/dev/null || true
}

# Waits until FIELD of SERVICE is VALUE; false after wait_limit seconds.
wait_for() {
  tries=0
  while [ "$(field "$1" "$2")" != "$3" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt $((wait_limit * 10)) ] || ! kill -0 "$core" 2>/dev/null; then
      return 1
    fi
    sleep 0.1
  done
}

# Compares FIELD of SERVICE with EXPECTED.
expect() {
  got=$(field "$1" "$2")
  [ "$got" = "$3" ] || fail "$1: $2 is '$got', not '$3'"
}

start=$(date +%s)
for service in blocks refused watch held station station-watch; do
  if ! wait_for "$service" has_been_checked 1; then
    cat "$scratch/core.out" "$scratch/nagios.log" >&2 || true
    echo "nagios-test: FAILED: the core did not check '$service' within ${wait_limit} s" >&2
    exit 1
  fi
done
echo "nagios-test: the core checked the six services within $(($(date +%s) - start)) s"

data='DB1=192B;;;0; DB2=112B;;;0; DB30=156B;;;0;'
expect blocks current_state 0
expect blocks state_type 1
expect blocks plugin_output 'DRAVIK OK - Press line 7: 3 DB blocks, 460 bytes'
expect blocks long_plugin_output ''
expect blocks performance_data "$data"

expect refused current_state 2
expect refused state_type 1
expect refused plugin_output 'DRAVIK CRITICAL - Press line 7: Unit Connection: SPS TCP : Connection refused'
expect refused long_plugin_output 'Unit Connection: SPS TCP : Connection refused'
expect refused performance_data ''

expect watch current_state 0
expect watch plugin_output 'DRAVIK OK - Press line 7: 3 DB blocks, 460 bytes, change record started'
expect watch performance_data "changed=0;;0;0; $data"

# A CPU in STOP is CRITICAL, and HARD at once.
expect station current_state 2
expect station state_type 1
expect station plugin_output 'DRAVIK CRITICAL - Press line 7: CPU 6ES7 315-2EH14-0AB0 V3.2.6 STOP, key RUN-P, protection 1'
expect station long_plugin_output ''
expect station performance_data 'mode=1 protection=1;;;1;3'

station='DRAVIK OK - Press line 7: CPU 6ES7 315-2EH14-0AB0 V3.2.6 RUN, key RUN-P, protection 1'
station_data='mode=3 protection=1;;;1;3'
expect station-watch current_state 0
expect station-watch plugin_output "$station, change record started"
expect station-watch long_plugin_output ''
expect station-watch performance_data "changed=0;;0;0; $station_data diagnostic_events=0;;;0;"

# Checked every 2 s: its first output may already have given way to the
# next one's.
expect held current_state 0

# The same blocks on the same port, DB30 with another checksum; the watched
# check forced once more.
stop "$sim"
sim=""
start_sim --port "$port" --db 1:100 --db 2:20 --db 30:64 --info DB30:checksum=3C4D
blocks_sim=$sim
# The watched station on the same port with another program checksum, a
# STOP by the programming device and a STARTUP to RUN after it (which is
# only counted) newer than its default diagnostic buffer.
stop "$watched_sim"
watched_sim=""
start_sim --port "$watched_port" --station \
  program=0002:F476,events=4302@1994/02/05-08:00:05+4304@1994/02/05-08:00:00+default
watched_sim=$sim
sim=$blocks_sim
now=$(date +%s)
printf '[%s] SCHEDULE_FORCED_SVC_CHECK;plc;watch;%s\n[%s] SCHEDULE_FORCED_SVC_CHECK;plc;station-watch;%s\n' \
  "$now" "$now" "$now" "$now" >"$scratch/nagios.cmd"
if ! wait_for watch current_state 2; then
  cat "$scratch/nagios.log" >&2 || true
  fail "watch: no CRITICAL state within ${wait_limit} s of the forced check" \
    "(plugin_output '$(field watch plugin_output)')"
fi
expect watch current_state 2
expect watch state_type 1
expect watch plugin_output 'DRAVIK CRITICAL - Press line 7: 3 DB blocks, 460 bytes, 1 changed'
expect watch long_plugin_output 'DB30 (checksum 1A2B -> 3C4D)'
expect watch performance_data "changed=1;;0;0; $data"

if ! wait_for station-watch current_state 2; then
  fail "station-watch: no CRITICAL state within ${wait_limit} s of the forced check" \
    "(plugin_output '$(field station-watch plugin_output)')"
fi
expect station-watch current_state 2
expect station-watch state_type 1
expect station-watch plugin_output \
  "$(echo "$station" | sed 's/ OK / CRITICAL /'), 2 changed"
expect station-watch long_plugin_output \
  'program checksum 0002F475 -> 0002F476\nSTOP by programming device 1994-02-05 08:00:00\ndiagnostic event: event 16#4302 1994-02-05 08:00:05'
expect station-watch performance_data "changed=2;;0;0; $station_data diagnostic_events=2;;;0;"

# The held service: three CRITICAL attempts in a row make the state HARD,
# which only a change held across the attempts can do.
critical='DRAVIK CRITICAL - Press line 7: 3 DB blocks, 460 bytes, 1 changed'
if ! wait_for held plugin_output "$critical" || ! wait_for held state_type 1; then
  fail "held: no HARD CRITICAL state within ${wait_limit} s of the change" \
    "(plugin_output '$(field held plugin_output)', state_type '$(field held state_type)')"
fi
expect held current_state 2
expect held state_type 1
expect held long_plugin_output 'DB30 (checksum 1A2B -> 3C4D)'
changed_at=$(date +%s)
# Checks later in the hold still say so.
first=$(field held last_check)
while [ "$(field held last_check)" -lt $((first + 4)) ]; do
  [ $(($(date +%s) - changed_at)) -lt "$wait_limit" ] || break
  sleep 0.5
done
expect held current_state 2
expect held plugin_output "$critical"
# Once the minute has passed, the next check is OK and no change is left.
wait_limit=120
if ! wait_for held current_state 0; then
  fail "held: still not OK $((wait_limit)) s after the change"
fi
expect held plugin_output 'DRAVIK OK - Press line 7: 3 DB blocks, 460 bytes, 0 changed'
expect held performance_data "changed=0;;0;0; $data"
echo "nagios-test: the held change was OK again $(($(date +%s) - changed_at)) s after its HARD CRITICAL state"

if [ "$failed" != 0 ]; then
  echo "nagios-test: status.dat of the failed run:" >&2
  cat "$scratch/status.dat" >&2 || true
  exit 1
fi
echo "nagios-test: passed ($("$nagios" --version 2>/dev/null | sed -n 's/^\(Nagios Core [^ ]*\).*/\1/p' | head -n 1))"
