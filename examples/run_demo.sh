#!/usr/bin/env bash
# The objdb demo: imports the example object text into a fresh object file, reads an inherited
# value, runs a condition query and a type closure, changes a value and exports the objects
# again, printing each command before its output.
#   examples/run_demo.sh [path of the objdb tool]   (default: build/objdb)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tool="${1:-$here/../build/objdb}"
[[ "$tool" = /* ]] || tool="$PWD/$tool"
work="$(mktemp -d "${TMPDIR:-/tmp}/objdb-demo-XXXXXX")"
trap 'rm -rf "$work"' EXIT
cp "$here/plant.txt" "$work/plant.txt"
cd "$work"

noted=0
note() {
  echo
  echo "# $*"
  noted=1
}
run() {
  [ "$noted" = 1 ] || echo
  noted=0
  echo "\$ objdb $*"
  "$tool" "$@"
}

echo "objdb demo in $work, on examples/plant.txt"
run --version
run import plant plant.txt
run ls plant
run get plant pump-1 flow
note "pump-1 has no maker of its own: --inherit finds it along its types pump, machine"
run get --inherit plant pump-1 maker
run types plant pump-1
note "the objects whose list of tags holds cooling"
run find plant tags:cooling
run set plant pump-1 flow 14
run set --list plant pump-1 tags cooling north-hall spare
run show plant pump-1
run check plant
run export plant plant-out.txt
echo
echo "\$ cat plant-out.txt"
cat plant-out.txt
echo
