#!/bin/sh
# Shows the sensor's whole job in one command: starts dravik-plcsim, the
# simulated PLC, on a free loopback port, sets up a throwaway installation
# directory with a profile for it, runs `dravik Demo.prf DB,` there and
# prints the PRTG XML document it wrote. The simulator is always stopped and
# the directory removed, however the script ends.
# Usage: demo.sh [BUILD_DIR]   (`make demo` builds first and passes it)
set -eu
build=${1:-build}
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
dravik=$build/dravik
plcsim=$build/tools/dravik-plcsim
for program in "$dravik" "$plcsim"; do
  if [ ! -x "$program" ]; then
    echo "demo: $program is missing; build first (make)" >&2
    exit 1
  fi
done

demo=$(mktemp -d "${TMPDIR:-/tmp}/dravik-demo.XXXXXX")
sim=""
cleanup() {
  if [ -n "$sim" ]; then
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
  fi
  rm -rf "$demo"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 141' PIPE
trap 'exit 143' TERM

# The simulated PLC: five data blocks, listed in this order. Its first line
# names the port it found; the time limit ends it should this script be
# killed outright.
mkfifo "$demo/ready"
"$plcsim" --port 0 --time-limit 60 \
  --db 1:120 --db 2:36 --db 10:1024 --db 11:512 --db 100:4 >"$demo/ready" &
sim=$!
ready=""
read -r ready <"$demo/ready" || true
port=${ready##*127.0.0.1:}
case $port in
  '' | *[!0-9]*)
    echo "demo: the simulated PLC did not start" >&2
    exit 1
    ;;
esac

# The installation directory: the style file and one profile. Profiles are
# written like the ones made on Windows, with CR LF line ends.
line() { printf '%s\r\n' "$@"; }
line Xml >"$demo/Dravik.Style"
{
  line "IP-Addr....: 127.0.0.1"
  line "SPS-Rack...: 0"
  line "SPS-Slot...: 2"
  line "SPS-Type...: S7-300"
  line "SPS-Port...: $port"
  line "Description: Demo press"
  line "* DB1: Recipe data"
  line "* DB2: Shift counters"
  line "* DB10: Alarm archive"
} >"$demo/Demo.prf"

echo "Simulated PLC on 127.0.0.1:$port with DB1, DB2, DB10, DB11 and DB100."
echo "Profile Demo.prf:"
tr -d '\r' <"$demo/Demo.prf" | sed 's/^/    /'
echo "Running: dravik Demo.prf DB,"
(cd "$demo" && "$dravik" Demo.prf DB,)
