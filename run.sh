#!/usr/bin/env bash
# Installs the packages, builds and starts prowlscan.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps
BUILD=${BUILD:-build}
cmake -S . -B "$BUILD" -G Ninja ${CMAKE_ARGS:-}
cmake --build "$BUILD" -j"$(nproc)" --target prowlscan
exec "$BUILD/prowlscan" "$@"
