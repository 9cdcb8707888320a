#!/usr/bin/env bash
# Runs every libFuzzer target for a bounded time, starting from the seed
# corpus kept in tests/fuzz/corpus/<name>/. New inputs go to a scratch copy,
# never into the repository. A crash, a sanitizer report or a failed check
# fails the run and leaves the input in build-fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-12}

if ! command -v clang++-14 > /dev/null; then
  echo "fuzz: clang++-14 is missing (scripts/install-deps.sh test installs it)" >&2
  exit 1
fi

CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVELIN_FUZZ=ON -DBUILD_TESTING=OFF > /dev/null
targets=()
for source in tests/fuzz/*_fuzzer.cpp; do targets+=("$(basename "$source" .cpp)"); done
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"

mkdir -p build-fuzz/crashes
for target in "${targets[@]}"; do
  name=${target%_fuzzer}
  scratch=build-fuzz/corpus/$name
  rm -rf "$scratch" && mkdir -p "$scratch"
  cp tests/fuzz/corpus/"$name"/* "$scratch"/ 2> /dev/null || true
  echo "== $target for ${seconds}s"
  build-fuzz/tests/fuzz/$target -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix=build-fuzz/crashes/"$name"- -print_final_stats=0 "$scratch" 2>&1 | tail -3
done
