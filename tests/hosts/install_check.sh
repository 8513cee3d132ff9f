#!/usr/bin/env bash
# What a host meets after an install: installs the build into a fresh prefix, checks that every
# header is under include/objdb/ and that the libraries carry versioned names, builds the C host
# with pkg-config and the C++ host with find_package and runs both, runs the installed tool, and
# installs the Python package from a copy of bindings/python into a virtual environment, offline,
# and runs it over the installed library.
#   install_check.sh BUILD_DIR SOURCE_DIR SCRATCH_DIR PYTHON
set -euo pipefail
build=$1 source=$2 scratch=$3 python=$4
rm -rf "$scratch"
mkdir -p "$scratch"
prefix=$scratch/prefix
fail() { echo "install check: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

stray=$(cd "$prefix/include" && find . -type f ! -path './objdb/*')
[ -z "$stray" ] || fail "headers outside include/objdb: $stray"
[ -f "$prefix/include/objdb/objdb.hpp" ] && [ -f "$prefix/include/objdb/objdb_calls.h" ] ||
  fail "the readable headers are not installed"
libdir=$(dirname "$(find "$prefix" -name libobjdb.so | head -1)")
version=$(sed -n 's/^Version: //p' "$libdir/pkgconfig/objdb.pc")
for lib in objdb util32 qelista; do
  [ -f "$libdir/lib$lib.so.$version" ] || fail "lib$lib.so.$version missing"
  soname=$(readelf -d "$libdir/lib$lib.so.$version" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
  [ "$soname" = "lib$lib.so.${version%%.*}" ] || fail "lib$lib has the SONAME '$soname'"
done
"$prefix/bin/objdb" --version | grep -qx "objdb $version" || fail "the installed tool does not run"
if [ -f "$source/tools/objdb.1" ]; then
  [ -f "$prefix/share/man/man1/objdb.1" ] || fail "the manual page is not installed"
fi
if [ -f "$source/tools/objdb.bash-completion" ]; then
  [ -f "$prefix/share/bash-completion/completions/objdb" ] || fail "the completion is not installed"
fi

# The C host, built by its Makefile through pkg-config; the prefix is a folder of our own, so the
# loader is told where the libraries are.
cp -r "$source/examples/c_host" "$scratch/c_host"
PKG_CONFIG_PATH=$libdir/pkgconfig make -s -C "$scratch/c_host" CFLAGS="-std=c99 -Wall -Wextra -Werror"
mkdir -p "$scratch/c_run"
LD_LIBRARY_PATH=$libdir "$scratch/c_host/c_host" "$scratch/c_run" > "$scratch/c_host.out"
grep -qx 'maker, from the type: ACME' "$scratch/c_host.out" || fail "c_host: $(cat "$scratch/c_host.out")"
grep -qx 'site, from the parent: north hall' "$scratch/c_host.out" || fail "c_host: no parent value"
grep -qx 'copied flow: 12.5' "$scratch/c_host.out" || fail "c_host: no import"

# The C++ host, built by CMake through find_package(objdb CONFIG).
cmake -S "$source/examples/cpp_host" -B "$scratch/cpp_build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >/dev/null
cmake --build "$scratch/cpp_build" >/dev/null
mkdir -p "$scratch/cpp_run"
"$scratch/cpp_build/cpp_host" "$scratch/cpp_run" > "$scratch/cpp_host.out"
grep -qx 'maker, from the type: ACME' "$scratch/cpp_host.out" || fail "cpp_host: $(cat "$scratch/cpp_host.out")"
grep -q '^imported: machine, pump-1 (' "$scratch/cpp_host.out" ||
  grep -q '^imported: pump-1, machine (' "$scratch/cpp_host.out" || fail "cpp_host: no import"
grep -q '^check: sound, 2 objects' "$scratch/cpp_host.out" || fail "cpp_host: no sound check"

# The Python package, installed by pip without an index and without build isolation (setuptools
# comes from the system), then used over the installed library from outside the source tree.
cp -r "$source/bindings/python" "$scratch/python-package"
"$python" -m venv --system-site-packages "$scratch/venv"
"$scratch/venv/bin/python" -m pip install -q --no-index --no-build-isolation \
  "$scratch/python-package" >/dev/null
mkdir -p "$scratch/py_run"
(cd "$scratch/py_run" && OBJDB_PREFIX=$prefix "$scratch/venv/bin/python" - <<'PY'
import objdb
with objdb.ObjectFile("plant", create=True) as of:
    of.create_object("pump-1")
    of["pump-1"]["flow"] = 12.5
    assert of["pump-1"]["flow"] == 12.5
assert "/prefix/" in objdb._lib._name, objdb._lib._name
PY
) || fail "the installed Python package does not work"
echo "install check: headers, libraries, tool, C host, C++ host and Python package work"
