#!/usr/bin/env bash
# Builds objdb and runs its demo.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh --demo
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DOBJDB_TESTS=OFF >/dev/null
cmake --build build -j "$jobs" --target objdb_tool
./examples/run_demo.sh ./build/objdb
