#!/bin/sh
# Fetches the pinned Snap7 package into the cache folder once and checks its
# integrity. Prints the tarball's path. Usage: fetch-snap7.sh LOCKFILE CACHEDIR
set -eu
lock=$1
cache=$2
value() { sed -n "s/^$1=//p" "$lock"; }
package=$(value package)
version=$(value version)
integrity=$(value integrity)
tarball="$cache/$package-$version.tgz"

# npm's integrity is "sha512-" and the base64 of the SHA-512 digest; both
# sides are compared as hexadecimal digests, with coreutils alone.
case $integrity in
  sha512-*) ;;
  *) echo "fetch-snap7: $lock: integrity must be a sha512- value" >&2; exit 1 ;;
esac
expected=$(printf '%s' "${integrity#sha512-}" | base64 -d | od -An -v -tx1 | tr -d ' \n')
digest() { sha512sum "$1" | cut -d' ' -f1; }

mkdir -p "$cache"
if [ ! -f "$tarball" ] || [ "$(digest "$tarball")" != "$expected" ]; then
  rm -f "$tarball"
  tmp=$(mktemp -d "$cache/fetch.XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
  # npm pack only downloads; it never runs the package's install scripts.
  (cd "$tmp" && npm pack --silent "$package@$version" >/dev/null)
  got=$(digest "$tmp/$package-$version.tgz")
  if [ "$got" != "$expected" ]; then
    echo "fetch-snap7: $package@$version has SHA-512 $got, expected $expected ($integrity)" >&2
    exit 1
  fi
  mv "$tmp/$package-$version.tgz" "$tarball"
fi
echo "$tarball"
