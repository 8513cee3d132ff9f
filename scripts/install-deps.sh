#!/usr/bin/env bash
# Installs the Debian packages that building and testing objdb needs, when they are missing.
#   scripts/install-deps.sh          everything the build, the tests and the benchmarks need
#   scripts/install-deps.sh --demo   only what building the library and the objdb tool needs
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
# The objdb tool: command-line parsing and JSON.
[ -f /usr/include/CLI/CLI.hpp ] || need+=(libcli11-dev)
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
if [ "${1:-}" != --demo ]; then
[ -x /usr/bin/python3 ] || need+=(python3)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
/usr/bin/python3 -c 'import dbfread' 2>/dev/null || need+=(python3-dbfread)
/usr/bin/python3 -c 'import dbf' 2>/dev/null || need+=(python3-dbf)
command -v dbfdump >/dev/null || need+=(shapelib)
[ -f /usr/include/sqlite3.h ] || need+=(libsqlite3-dev)
# Hosts: the install check builds the examples with pkg-config and make, and installs the Python
# package with pip into a virtual environment; pytest runs the package's tests.
command -v pkg-config >/dev/null || need+=(pkg-config)
command -v make >/dev/null || need+=(make)
command -v readelf >/dev/null || need+=(binutils)
/usr/bin/python3 -c 'import pytest' 2>/dev/null || need+=(python3-pytest)
/usr/bin/python3 -c 'import setuptools' 2>/dev/null || need+=(python3-setuptools)
dpkg -s python3-venv >/dev/null 2>&1 || need+=(python3-venv)
/usr/bin/python3 -m pip --version >/dev/null 2>&1 || need+=(python3-pip)
fi
[ ${#need[@]} -eq 0 ] && exit 0
echo "installing: ${need[*]}" >&2
sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq >/dev/null || true
$sudo apt-get install -y -qq "${need[@]}" >/dev/null
