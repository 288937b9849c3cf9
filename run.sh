#!/usr/bin/env bash
# Installs the packages, builds and starts prowlscan, or the program named first
# (./run.sh rivmend /s); the other arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
PROGRAM=prowlscan
case "${1:-}" in
  prowlscan|rivmend) PROGRAM=$1; shift ;;
esac
scripts/install-deps
BUILD=${BUILD:-build}
cmake -S . -B "$BUILD" -G Ninja ${CMAKE_ARGS:-}
cmake --build "$BUILD" -j"$(nproc)" --target "$PROGRAM"
exec "$BUILD/$PROGRAM" "$@"
