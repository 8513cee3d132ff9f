#!/usr/bin/env bash
# Builds objdb and runs every test. Installs what a fresh Debian machine lacks.
#   ./test.sh              normal build in build/
#   OBJDB_SANITIZE=1 ./test.sh   AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
#   OBJDB_WERROR=1 ./test.sh     either build with compiler warnings treated as errors (CI)
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
if [ "${OBJDB_SANITIZE:-0}" = 1 ]; then
  dir=build-asan; extra=(-DOBJDB_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
else
  dir=build; extra=()
fi
jobs=$(nproc 2>/dev/null || echo 2)
werror=OFF
[ "${OBJDB_WERROR:-0}" = 1 ] && werror=ON
cmake -S . -B "$dir" -DOBJDB_TESTS=ON -DOBJDB_WERROR="$werror" "${extra[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" --output-on-failure -j "$jobs"
