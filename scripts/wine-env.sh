#!/bin/sh
# Runs a command with a throwaway Wine prefix, for tests of dravik.exe.
#
# Usage: wine-env.sh COMMAND [ARGS...]
#
# Makes a new 64-bit prefix in a temporary folder (so no run touches a user's
# own prefix), starts one persistent wineserver for it so that each `wine`
# start inside COMMAND is short, runs COMMAND, then stops the wineserver and
# everything it runs and removes the folder. COMMAND sees:
#   WINEPREFIX        the throwaway prefix; its drive C: is $WINEPREFIX/drive_c
#   WINEARCH=win64
#   WINEDLLOVERRIDES  no Mono or Gecko (a new prefix would offer to fetch
#                     them) and no menu builder (it writes into $HOME)
#   WINEDEBUG=-all    no Wine diagnostics on standard error
#   DRAVIK_WINE       the wine command
#   DRAVIK_WINE_PING  "yes" when Wine may send ICMP echo requests, else "no"
#
# Snap7 on Windows pings the PLC before it connects. Wine sends that ping on
# an ICMP socket, which Linux allows to root and to the groups in
# net.ipv4.ping_group_range only; without it every connection of dravik.exe
# fails with "Unreachable peer". Such a run is told so on standard error.
# Exit status: COMMAND's. When Wine is missing: 77 (a skipped test for
# ctest's SKIP_RETURN_CODE), or 1 when CI=true, where a missing Wine is a
# failure.
set -eu

if [ $# -eq 0 ]; then
  echo "usage: wine-env.sh COMMAND [ARGS...]" >&2
  exit 2
fi

wine=$(command -v wine 2>/dev/null || true)
wineserver=$(command -v wineserver 2>/dev/null || true)
if [ -z "$wineserver" ] && [ -x /usr/lib/wine/wineserver64 ]; then
  wineserver=/usr/lib/wine/wineserver64
fi
if [ -z "$wine" ] || [ -z "$wineserver" ]; then
  if [ "${CI:-}" = true ]; then
    echo "wine-env: Wine is missing (run scripts/setup.sh windows)" >&2
    exit 1
  fi
  echo "wine-env: Wine is missing; skipping the Windows tests" \
    "(scripts/setup.sh windows installs it)" >&2
  exit 77
fi

folder=$(mktemp -d "${TMPDIR:-/tmp}/dravik-wine.XXXXXX")
WINEPREFIX="$folder/prefix"
WINEARCH=win64
WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
WINEDEBUG=-all
DRAVIK_WINE=$wine
DRAVIK_WINE_PING=no
if [ "$(id -u)" = 0 ]; then
  DRAVIK_WINE_PING=yes
elif [ -r /proc/sys/net/ipv4/ping_group_range ]; then
  # Read whole: this file gives nothing to reads of a byte at a time.
  range=$(cat /proc/sys/net/ipv4/ping_group_range)
  low=${range%%[[:space:]]*}
  high=${range##*[[:space:]]}
  for gid in $(id -G); do
    if [ "$gid" -ge "$low" ] && [ "$gid" -le "$high" ]; then
      DRAVIK_WINE_PING=yes
    fi
  done
fi
if [ "$DRAVIK_WINE_PING" = no ]; then
  echo "wine-env: Wine cannot send pings here, so dravik.exe cannot connect;" \
    "as root: sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"" >&2
fi
export WINEPREFIX WINEARCH WINEDLLOVERRIDES WINEDEBUG DRAVIK_WINE DRAVIK_WINE_PING

# shellcheck disable=SC2317 # called by the trap
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w >/dev/null 2>&1 || true
  rm -rf "$folder"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The server needs the prefix folder to exist; started first and persistent,
# it serves the prefix's creation and every later start.
mkdir "$WINEPREFIX"
"$wineserver" -p
if ! "$wine" wineboot -i >"$folder/wineboot.log" 2>&1; then
  cat "$folder/wineboot.log" >&2
  echo "wine-env: could not create the Wine prefix" >&2
  exit 1
fi

status=0
"$@" || status=$?
exit "$status"
