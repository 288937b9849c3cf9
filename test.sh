#!/usr/bin/env bash
# Sets up and runs every test: installs the packages, configures, builds and runs ctest.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps
BUILD=${BUILD:-build}
cmake -S . -B "$BUILD" -G Ninja ${CMAKE_ARGS:-}
cmake --build "$BUILD" -j"$(nproc)"
ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)" ${CTEST_ARGS:-}
