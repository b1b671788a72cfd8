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

# Prints the tarball's integrity in npm's form: sha512- and the base64 digest.
digest() {
  node -e 'const c = require("crypto"), fs = require("fs");
process.stdout.write("sha512-" + c.createHash("sha512").update(fs.readFileSync(process.argv[1])).digest("base64"));' "$1"
}

mkdir -p "$cache"
if [ ! -f "$tarball" ] || [ "$(digest "$tarball")" != "$integrity" ]; then
  rm -f "$tarball"
  tmp=$(mktemp -d "$cache/fetch.XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
  # npm pack only downloads; it never runs the package's install scripts.
  (cd "$tmp" && npm pack --silent "$package@$version" >/dev/null)
  got=$(digest "$tmp/$package-$version.tgz")
  if [ "$got" != "$integrity" ]; then
    echo "fetch-snap7: $package@$version has integrity $got, expected $integrity" >&2
    exit 1
  fi
  mv "$tmp/$package-$version.tgz" "$tarball"
fi
echo "$tarball"
