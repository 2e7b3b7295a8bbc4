#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UBSan and runs every test; then
# builds a Release configuration (-O3, where the optimiser's own warnings
# show) and runs its unit tests; then builds the libFuzzer targets with clang
# and gives each a short bounded run. Both builds run each unit test in a
# process of its own and each unit-test binary once whole (the "whole"
# entries), as a developer runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

jobs=${DARU_JOBS:-$(nproc)}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DDARU_BUILD_TESTS=ON -DDARU_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600

# Release: the same code as shipped. The system tests ran above already.
release=build/release
cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDARU_BUILD_TESTS=ON >/dev/null
cmake --build "$release" -j "$jobs"
ctest --test-dir "$release" -L unit -j "$jobs" --output-on-failure --timeout 600

fuzz=build/fuzz
cmake -S . -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DDARU_WERROR=ON \
  -DDARU_BUILD_TESTS=ON -DDARU_SANITIZE=ON -DDARU_BUILD_FUZZERS=ON >/dev/null
cmake --build "$fuzz" -j "$jobs" --target daru_fuzzers
ctest --test-dir "$fuzz" -L fuzz -j "$jobs" --output-on-failure --timeout 600
