#!/usr/bin/env bash
# The plug-ins for 64-bit ARM: cross-builds the engine, the Audio Unit
# bundle's core library, the LV2 bundle and orvelin-render with Debian's
# aarch64 cross compiler, runs the engine, shell, ABI and renderer tests
# under qemu-aarch64, and renders the demo on both processors to compare the
# samples. Tests with a window, JACK or a real host stay in the native run.
#
#   scripts/cross-arm64.sh [NATIVE_BUILD_DIR]
#
# NATIVE_BUILD_DIR (default build) is this machine's own build, configured
# already; only orvelin-render and render_difference are built in it.
# CROSS_BUILD_DIR (default build-arm64) holds the cross build, JOBS the
# parallel jobs, CROSS_TEST_SECONDS the limit for each test program.
set -euo pipefail
cd "$(dirname "$0")/.."

native_dir=${1:-build}
cross_dir=${CROSS_BUILD_DIR:-build-arm64}
jobs=${JOBS:-$(nproc)}
limit=${CROSS_TEST_SECONDS:-600}
emulator=(qemu-aarch64 -L /)

for tool in aarch64-linux-gnu-g++ qemu-aarch64; do
    if ! command -v "$tool" > /dev/null; then
        echo "cross-arm64: $tool is missing (scripts/install-deps.sh cross installs it)" >&2
        exit 1
    fi
done

started=$SECONDS
# Release: the same code as RelWithDebInfo without the time its debug
# information costs.
cmake -S . -B "$cross_dir" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" \
    -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$cross_dir" -j"$jobs" --target engine_tests shell_tests abi_tests host_tests \
    orvelin-render OrvelinVarov lv2_bundle
cmake --build "$native_dir" -j"$jobs" --target orvelin-render render_difference
echo "cross-arm64: built in $((SECONDS - started)) s"

# Nothing of the build machine's processor may reach the ARM libraries: the
# engine's floating-point code has no fused multiply-adds either.
for library in "$cross_dir"/OrvelinVarov.component/Contents/Linux/OrvelinVarov.so \
    "$cross_dir"/lv2-bundles/orvelin-varov.lv2/orvelin-varov.so; do
    if ! aarch64-linux-gnu-readelf -h "$library" | grep -q 'Machine: *AArch64'; then
        echo "cross-arm64: $library is not an aarch64 library" >&2
        exit 1
    fi
    if aarch64-linux-gnu-objdump -d "$library" | grep -Eq $'\t''f(n?madd|n?msub|mla|mls)'$'\t'; then
        echo "cross-arm64: $library holds fused multiply-adds (contraction must stay off)" >&2
        exit 1
    fi
done

# The test programs side by side, the engine's in two halves (gtest's
# shards), each within the limit; a failing one's output is shown.
run_under_qemu() {
    local name=$1 program=$2 program_started=$SECONDS
    shift 2
    if env "$@" timeout "$limit" "${emulator[@]}" "$cross_dir/tests/$program" --gtest_brief=1 \
        > "$cross_dir/$name.log" 2>&1; then
        echo "cross-arm64: $name passed under qemu-aarch64 in $((SECONDS - program_started)) s"
    else
        cat "$cross_dir/$name.log"
        echo "cross-arm64: $name FAILED under qemu-aarch64 (limit $limit s)" >&2
        return 1
    fi
}
tested=$SECONDS
failed=0
runs=()
for shard in 0 1; do
    run_under_qemu "engine_tests-$shard" engine_tests GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=$shard &
    runs+=($!)
done
for program in shell_tests abi_tests host_tests; do
    run_under_qemu "$program" "$program" &
    runs+=($!)
done
for run in "${runs[@]}"; do
    wait "$run" || failed=1
done
echo "cross-arm64: tests ran in $((SECONDS - tested)) s"

# The demo on both processors: with the default rack and through every
# module it must be the same bit for bit. At a drive of 0.021278 glibc's
# tanhf (the saturator's gain) rounds differently on the two, and the
# samples may differ by 1e-6 at most (see docs/arm64.md).
demo_dir="$cross_dir/demo"
mkdir -p "$demo_dir"
compare_demo() {
    local name=$1 tolerance=$2
    shift 2
    "$native_dir/bin/orvelin-render" -o "$demo_dir/$name-x86-64.wav" "$@" > /dev/null
    timeout "$limit" "${emulator[@]}" "$cross_dir/bin/orvelin-render" -o "$demo_dir/$name-aarch64.wav" "$@" \
        > /dev/null
    local difference
    if difference=$("$native_dir/tests/render_difference" "$demo_dir/$name-aarch64.wav" \
        "$demo_dir/$name-x86-64.wav" "$tolerance"); then
        echo "cross-arm64: the demo with $*, aarch64 against x86-64: $difference"
    else
        echo "cross-arm64: the demo with $*, aarch64 against x86-64, differs by more than $tolerance: $difference" >&2
        return 1
    fi
}
runs=()
compare_demo default 0 --rack TUNE,COMP,REVERB &
runs+=($!)
compare_demo every-module 0 --rack TUNE,COMP,SATURACJA,REVERB,HALFTIME,MIX,METER &
runs+=($!)
compare_demo rounded-drive 1e-6 --rack TUNE,SATURACJA,COMP,REVERB --set satAmt=0.021278 &
runs+=($!)
for run in "${runs[@]}"; do
    wait "$run" || failed=1
done
echo "cross-arm64: $((SECONDS - started)) s in all"
exit $failed
