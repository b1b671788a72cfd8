#!/bin/sh
# Runs a program with a root file "/Prtg_Path.Txt" of the caller's own,
# without touching the real one. Meant to run as root in a private mount
# namespace (unshare -m --propagation private): "/" becomes an overlay of
# the real one in which the root file is put in place, and every file the
# run writes lands in the overlay, where it is listed afterwards.
#
# Usage: run_with_root_file.sh SCRATCH ROOT-FILE WORKING-DIR USER PROGRAM [ARG]...
#   SCRATCH      an empty folder for the overlay
#   ROOT-FILE    the file to put in place as the root file; "-" for none
#   WORKING-DIR  where the program starts
#   USER         "root" or "nobody"
# Exits with the program's status and lists what the run wrote, but the
# root file, into "SCRATCH.written".
set -e
PATH=/usr/sbin:/usr/bin:/sbin:/bin
scratch=$1 rootFile=$2 work=$3 user=$4
shift 4
mount -t tmpfs tmpfs "$scratch"
mkdir "$scratch/up" "$scratch/work" "$scratch/root"
mount -t overlay overlay \
  -o "lowerdir=/,upperdir=$scratch/up,workdir=$scratch/work" "$scratch/root"
mount --rbind /proc "$scratch/root/proc"
rm -rf "$scratch/root/Prtg_Path.Txt"
if [ "$rootFile" != - ]; then cp -a "$rootFile" "$scratch/root/Prtg_Path.Txt"; fi
if [ "$user" = nobody ]; then
  set -- setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"
fi
set +e
chroot "$scratch/root" sh -c 'cd "$0" && exec "$@"' "$work" "$@"
status=$?
(cd "$scratch/up" && find . -mindepth 1 ! -path ./Prtg_Path.Txt) \
  > "$scratch.written"
exit $status
