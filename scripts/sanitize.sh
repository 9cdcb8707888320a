#!/usr/bin/env bash
# The unit, ABI and offline-renderer tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the render-while-posting test under
# ThreadSanitizer. Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVELIN_SANITIZE=address,undefined > /dev/null
cmake --build build-asan -j"$jobs" --target engine_tests shell_tests bridge_tests abi_tests host_tests \
  concurrency_tests orvelin-render OrvelinVarov lv2_tests lv2_ui_tests
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for suite in engine_tests shell_tests bridge_tests abi_tests host_tests concurrency_tests lv2_ui_tests; do
  echo "== $suite (address, undefined)"
  build-asan/tests/$suite --gtest_brief=1
done
# The LV2 plug-in in our lilv host; lv2file, a program built without the
# sanitizers, cannot load an instrumented plug-in, nor can jalv or Ardour: they
# are left to the plain run.
echo "== lv2_tests (address, undefined)"
build-asan/tests/lv2_tests --gtest_brief=1 --gtest_filter=-Lv2FileHost.*:JalvHost.*:ArdourHost.*

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVELIN_SANITIZE=thread > /dev/null
cmake --build build-tsan -j"$jobs" --target concurrency_tests
echo "== concurrency_tests (thread)"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build-tsan/tests/concurrency_tests --gtest_brief=1
