#!/bin/sh
# Runs a command through scripts/wine-env.sh as an unprivileged user who may
# not ping, in a network namespace of its own: how the Windows suite runs
# dravik.exe, so that it shows the sensor reaching a PLC on TCP where no ping
# gets through, as behind a plant firewall that drops ICMP.
#
# Usage (as root): wine-no-ping.sh PROGRAM [ARGS...]
#
# In a new network and mount namespace it brings the loopback interface up
# and sets net.ipv4.ping_group_range to "1 0", so that no group may open an
# ICMP socket there; then it runs PROGRAM as DRAVIK_WINE_USER ("nobody" unless
# set), with no capabilities and no way to gain any (root may send raw
# pings whatever that setting says, which is why the user is dropped even on
# CI). Everything the command starts, dravik-plcsim included, runs inside the
# namespace and reaches the others on its loopback only. The user gets a
# folder of its own under /tmp, removed at the end: HOME and TMPDIR point into
# it, so the Wine prefix and the tests' temporary folders belong to the user.
# The folders of PROGRAM and of DRAVIK_EXE (if set) and everything below them
# are made reachable for the user: where a folder above them is closed to it
# (a clone under /root), the namespace mounts an empty file system over the
# highest such folder and shows only those two folders inside it, at their
# own paths. Files in them must be readable by others (a build's usual
# modes). The command sees DRAVIK_WINE_NO_PING=yes.
#
# Exit status: the command's. Where the namespace or the user cannot be had
# (not root, no unshare, setpriv or ip): 77, a skipped test for ctest's
# SKIP_RETURN_CODE, or 1 when CI=true, where that is a failure.
set -eu

if [ $# -eq 0 ]; then
  echo "usage: wine-no-ping.sh PROGRAM [ARGS...]" >&2
  exit 2
fi

cannot() {
  if [ "${CI:-}" = true ]; then
    echo "wine-no-ping: $*" >&2
    exit 1
  fi
  echo "wine-no-ping: $*; skipping the Windows tests" >&2
  exit 77
}

# The highest folder above the folder $1 that the user cannot pass through,
# or "-" when the user can reach $1.
closed_above() {
  path=$1
  above=-
  walked=""
  rest=${path#/}
  while [ -n "$rest" ]; do
    walked="$walked/${rest%%/*}"
    case $rest in */*) rest=${rest#*/} ;; *) rest="" ;; esac
    [ "$walked" = "$path" ] && break
    if ! as_user test -x "$walked/"; then
      above=$walked
      break
    fi
  done
  echo "$above"
}

as_user() {
  setpriv --reuid="$uid" --regid="$gid" --clear-groups --no-new-privs \
    --inh-caps=-all --bounding-set=-all "$@"
}

if [ "${1:-}" = --inside ]; then
  # In the namespaces, still root: $2 is the user's folder, $3 and $4 the
  # user's ids, then the command.
  folder=$2 uid=$3 gid=$4
  shift 4
  ip link set lo up || cannot "could not bring the loopback interface up"
  echo "1 0" >/proc/sys/net/ipv4/ping_group_range 2>/dev/null ||
    cannot "could not set net.ipv4.ping_group_range in the namespace"
  range=$(tr -s ' \t' '  ' </proc/sys/net/ipv4/ping_group_range)
  [ "$range" = "1 0" ] ||
    cannot "net.ipv4.ping_group_range reads \"$range\", not \"1 0\""

  # Hold each folder the user cannot reach, cover the closed folder above it
  # with an empty file system, and put the folder back at its own path.
  targets=$(dirname "$1")
  [ -n "${DRAVIK_EXE:-}" ] && targets="$targets
$(dirname "$DRAVIK_EXE")"
  held=0
  while read -r target; do
    above=$(closed_above "$target")
    [ "$above" = - ] && continue
    held=$((held + 1))
    mkdir "$folder/held$held"
    mount --bind "$target" "$folder/held$held"
    printf '%s' "$above" >"$folder/held$held.above"
    printf '%s' "$target" >"$folder/held$held.target"
  done <<EOF
$targets
EOF
  # The highest closed folders first; one inside a covered one is gone.
  covered=""
  for n in $(i=0; while [ "$i" -lt "$held" ]; do
      i=$((i + 1))
      above=$(cat "$folder/held$i.above")
      echo "${#above} $i"
    done | sort -n | cut -d' ' -f2); do
    above=$(cat "$folder/held$n.above")
    inside=""
    for n2 in $covered; do
      case $above/ in "$(cat "$folder/held$n2.above")"/*) inside=yes ;; esac
    done
    [ -n "$inside" ] && continue
    mount -t tmpfs -o mode=0755 dravik-wine-cover "$above"
    covered="$covered $n"
  done
  n=0
  while [ "$n" -lt "$held" ]; do
    n=$((n + 1))
    target=$(cat "$folder/held$n.target")
    mkdir -p "$target"
    mount --bind "$folder/held$n" "$target"
  done
  for target in "$1" ${DRAVIK_EXE:+"$DRAVIK_EXE"}; do
    as_user test -r "$target" ||
      cannot "user $uid cannot read $target; make it readable by others"
  done

  cd "$folder/home"
  exec env -u XDG_RUNTIME_DIR HOME="$folder/home" TMPDIR="$folder/tmp" \
    USER="$user_name" LOGNAME="$user_name" DRAVIK_WINE_NO_PING=yes \
    setpriv --reuid="$uid" --regid="$gid" --clear-groups --no-new-privs \
    --inh-caps=-all --bounding-set=-all sh "$folder/wine-env.sh" "$@"
fi

[ "$(id -u)" = 0 ] ||
  cannot "only root can make the network namespace and drop to an unprivileged user"
for tool in unshare setpriv ip mount; do
  command -v "$tool" >/dev/null 2>&1 ||
    cannot "$tool is missing (scripts/setup.sh windows installs it)"
done
user_name=${DRAVIK_WINE_USER:-nobody}
uid=$(id -u "$user_name" 2>/dev/null) || cannot "there is no user $user_name"
gid=$(id -g "$user_name")
[ "$uid" != 0 ] || cannot "DRAVIK_WINE_USER must not be root"
unshare --net --mount true 2>/dev/null ||
  cannot "no network namespace can be made here (unshare --net --mount)"

# Absolute paths, since the command runs elsewhere.
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
if [ -n "${DRAVIK_EXE:-}" ]; then
  DRAVIK_EXE=$(cd "$(dirname "$DRAVIK_EXE")" && pwd)/$(basename "$DRAVIK_EXE")
  export DRAVIK_EXE
fi

folder=$(mktemp -d /tmp/dravik-wine-user.XXXXXX)
# shellcheck disable=SC2317 # called by the trap
cleanup() { rm -rf "$folder"; }
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
chmod 0755 "$folder"
mkdir "$folder/home" "$folder/tmp"
chown "$uid:$gid" "$folder/home" "$folder/tmp"
chmod 0700 "$folder/home" "$folder/tmp"
cp "$(dirname "$0")/wine-env.sh" "$folder/wine-env.sh"
chmod 0644 "$folder/wine-env.sh"

export user_name
status=0
unshare --net --mount sh "$0" --inside "$folder" "$uid" "$gid" "$program" \
  "$@" || status=$?
exit "$status"
