#!/usr/bin/env bash
# Installs the Debian packages that building and testing objdb needs, when they are missing.
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
[ -x /usr/bin/python3 ] || need+=(python3)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
/usr/bin/python3 -c 'import dbfread' 2>/dev/null || need+=(python3-dbfread)
/usr/bin/python3 -c 'import dbf' 2>/dev/null || need+=(python3-dbf)
command -v dbfdump >/dev/null || need+=(shapelib)
[ -f /usr/include/sqlite3.h ] || need+=(libsqlite3-dev)
# The objdb tool: command-line parsing and JSON.
[ -f /usr/include/CLI/CLI.hpp ] || need+=(libcli11-dev)
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
[ ${#need[@]} -eq 0 ] && exit 0
echo "installing: ${need[*]}" >&2
sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq >/dev/null || true
$sudo apt-get install -y -qq "${need[@]}" >/dev/null
