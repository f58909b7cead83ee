#!/usr/bin/env bash
# Processor time of the real program running the demo against the device
# simulator on 127.0.0.1, at a chosen redraw rate ("Bildrate"), read from
# /proc over a fixed time. Not a test: it prints one line per rate.
#
#   bench/demo_cpu.sh [SECONDS] [MS...]     (default 30 s, rates 400 and 16 ms)
#
# The program runs in a virtual X server (xvfb-run), because "Verbinden" has
# to be pressed (xdotool) and the offscreen platform takes no clicks; its
# settings live in a throwaway folder (XDG_CONFIG_HOME). Needs a build in
# PULTORA_BUILD (default build/) with pultora and pultora-sim.
set -euo pipefail
seconds=${1:-30}
shift || true
rates=("$@")
[[ ${#rates[@]} -gt 0 ]] || rates=(400 16)
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PULTORA_BUILD:-$root/build}
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing (apt-get install ${tool/xvfb-run/xvfb})" >&2; exit 1; }
done
hz=$(getconf CLK_TCK)

for ms in "${rates[@]}"; do
  work=$(mktemp -d "${TMPDIR:-/tmp}/pultora-democpu-XXXXXX")
  mkdir -p "$work/config/Pultora"
  printf '[display]\nrefreshIntervalMs=%s\n' "$ms" > "$work/config/Pultora/Pultora.conf"
  cp "$root/examples/demo.pult" "$work/demo.pult"
  (cd "$work" && exec "$build/tools/pultora-sim" --quiet) &
  sim=$!
  export PULTORA_DEMO_PROGRAM=$build/src/pultora PULTORA_DEMO_WORK=$work PULTORA_DEMO_SECONDS=$seconds
  export PULTORA_DEMO_HZ=$hz PULTORA_DEMO_MS=$ms PULTORA_DEMO_CONNECT=$root/tools/demo-connect.sh
  XDG_CONFIG_HOME=$work/config xvfb-run -a -s "-screen 0 1000x520x24" bash -c '
    set -euo pipefail
    cd "$PULTORA_DEMO_WORK"
    "$PULTORA_DEMO_PROGRAM" "$PULTORA_DEMO_WORK/demo.pult" >/dev/null 2>&1 &
    pid=$!
    trap "kill $pid 2>/dev/null || true" EXIT
    window=$(timeout 30 xdotool search --sync --onlyvisible --name Pultora | head -n 1)
    source "$PULTORA_DEMO_CONNECT"
    connect_demo "$window" "$PULTORA_DEMO_WORK/demo-werte.csv"
    ticks() { awk "{ print \$14 + \$15 }" "/proc/$pid/stat"; }
    t0=$(ticks); s0=$(date +%s.%N)
    sleep "$PULTORA_DEMO_SECONDS"
    t1=$(ticks); s1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" -v s="$s0" -v e="$s1" -v hz="$PULTORA_DEMO_HZ" -v ms="$PULTORA_DEMO_MS" \
      "BEGIN { printf \"refresh %d ms: %.1f %% of a core over %.1f s\\n\", ms, 100 * (b - a) / hz / (e - s), e - s }"
  '
  kill "$sim" 2>/dev/null || true
  wait "$sim" 2>/dev/null || true
  rm -rf "$work"
done
