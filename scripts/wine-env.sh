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
#
# The Windows suite runs it through scripts/wine-no-ping.sh, as a user who
# may not ping. Exit status: COMMAND's. When Wine is missing: 77 (a skipped
# test for ctest's SKIP_RETURN_CODE), or 1 when CI=true, where a missing Wine
# is a failure.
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
export WINEPREFIX WINEARCH WINEDLLOVERRIDES WINEDEBUG DRAVIK_WINE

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
