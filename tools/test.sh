#!/usr/bin/env bash
# Sets up, builds and runs every test: the unit and widget tests, the same
# tests under AddressSanitizer and UndefinedBehaviorSanitizer, the benchmarks
# (built and run once briefly, so they keep compiling and working), and each
# fuzzer for a short bounded time on its seed corpus.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build-test"
jobs=$(nproc)
fuzz_seconds=${PULTORA_FUZZ_SECONDS:-60}

"$root/tools/setup.sh"

export QT_QPA_PLATFORM=offscreen
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

echo "== Unit and widget tests"
cmake -S "$root" -B "$out/main" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPULTORA_WERROR=$werror >/dev/null
cmake --build "$out/main" -j"$jobs"
ctest --test-dir "$out/main" --output-on-failure -j"$jobs" --timeout 300

echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$out/asan" -DCMAKE_BUILD_TYPE=Debug -DPULTORA_SANITIZE=ON -DPULTORA_WERROR=$werror >/dev/null
cmake --build "$out/asan" -j"$jobs"
# Qt's own libraries are not instrumented; leaks inside them are not ours.
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$out/asan" --output-on-failure -j"$jobs" --timeout 600

echo "== Benchmarks (one short pass)"
cmake -S "$root" -B "$out/bench" -DCMAKE_BUILD_TYPE=Release -DPULTORA_BENCH=ON -DPULTORA_TESTS=OFF >/dev/null
cmake --build "$out/bench" -j"$jobs"
for b in "$out"/bench/bench/*_bench; do
  if [ -x "$b" ]; then PULTORA_LOAD_SECONDS=1 "$b" --benchmark_min_time=0.01 >/dev/null; fi
done

echo "== Debian package"
(cd "$out/bench" && cpack -G DEB >/dev/null)
deb=$(ls "$out"/bench/pultora_*.deb)
contents=$(dpkg-deb -c "$deb")
for f in usr/bin/pultora usr/bin/pultora-sim usr/share/applications/pultora.desktop \
         usr/share/mime/packages/pultora.xml usr/share/icons/hicolor/scalable/apps/pultora.svg; do
  grep -q "\./$f\$" <<<"$contents" || { echo "package lacks $f"; exit 1; }
done
echo "$(basename "$deb") holds the program, the simulator, desktop entry, MIME type and icon"

echo "== Fuzzers (${fuzz_seconds} s each)"
# With the widgets, so that project files and pasting are fuzzed through the
# program's own instruments and ports.
cmake -S "$root" -B "$out/fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPULTORA_FUZZ=ON -DPULTORA_GUI=ON -DPULTORA_TESTS=OFF >/dev/null
cmake --build "$out/fuzz" -j"$jobs"
for f in "$out"/fuzz/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="$root/fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  echo "-- $name"
  # One input that hangs is a finding, not a stalled run: libFuzzer reports an
  # input slower than 120 s, and the outer bound catches a hang it cannot see.
  if ! (cd "$work" && timeout --signal=KILL $((fuzz_seconds + 300)) \
          "$f" -max_total_time="$fuzz_seconds" -timeout=120 "$work" >"$work.log" 2>&1); then
    tail -n 60 "$work.log"
    echo "$name found a failure"
    exit 1
  fi
  tail -n 1 "$work.log"
  rm -rf "$work" "$work.log"
done
echo "== All tests passed"
