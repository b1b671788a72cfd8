#!/bin/sh
# Checks the Debian package against Debian's conventions: runs lintian on
# the one .deb in FOLDER, shows every tag it reports (information ones
# included) and fails on any error or warning.
# Usage: lintian-test.sh FOLDER
# Exit status: 0 passed, 1 failed, 77 skipped (lintian missing; a failure
# when CI=true). `sh scripts/setup.sh package` installs lintian.
set -eu

folder=${1:?usage: lintian-test.sh FOLDER}
if ! command -v lintian >/dev/null 2>&1; then
  if [ "${CI:-}" = true ]; then
    echo "lintian-test: lintian is missing (sh scripts/setup.sh package installs it)" >&2
    exit 1
  fi
  echo "lintian-test: lintian is missing; skipping the package's lintian check" \
    "(sh scripts/setup.sh package installs it)" >&2
  exit 77
fi
set -- "$folder"/*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "lintian-test: expected one .deb in $folder" >&2
  exit 1
fi
deb=$1

# --no-cfg: a user's or the system's lintianrc must not hide tags.
status=0
report=$(lintian --no-cfg --display-info --fail-on error,warning "$deb" 2>&1) || status=$?
[ -z "$report" ] || printf '%s\n' "$report"
if [ "$status" != 0 ] || printf '%s\n' "$report" | grep -q '^[EW]: '; then
  echo "lintian-test: FAILED: lintian reports errors or warnings on $(basename "$deb")" \
    "(status $status)" >&2
  exit 1
fi
echo "lintian-test: $(basename "$deb") passed ($(lintian --version))"
