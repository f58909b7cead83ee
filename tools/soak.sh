#!/usr/bin/env bash
# Soak run of the time charts: a copy of the demo project with both charts
# sampling at the shortest period (10 ms), connected to the device simulator
# on 127.0.0.1, in a virtual X server. Prints the program's resident memory
# once a minute and its growth per hour, beside the growth the charts' kept
# samples account for. Not a test: it runs as long as it is told.
#
#   tools/soak.sh [MINUTES]     (default 20; needs xvfb-run and xdotool, and
#                                build/src/pultora and build/tools/pultora-sim)
set -euo pipefail
minutes=${1:-20}
if ! [[ $minutes =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [MINUTES]" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PULTORA_BUILD:-$root/build}
pultora=$build/src/pultora
sim=$build/tools/pultora-sim
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing (apt-get install ${tool/xvfb-run/xvfb})" >&2; exit 1; }
done
for program in "$pultora" "$sim"; do
  [[ -x $program ]] || { echo "$0: $program is missing; build it with: cmake --build $build --target pultora pultora-sim" >&2; exit 1; }
done

# A folder of its own for the copy, removed at the end with all the run
# wrote: the recorder's file lands next to the project, in the folder that
# holds it (whatever dots its path has).
work=$(mktemp -d "${TMPDIR:-/tmp}/pultora-soak-XXXXXX")
sim_pid=
cleanup() {
  [[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The copy: the demo's recorder writes its file next to the project.
cp "$root/examples/demo.pult" "$work/demo.pult"
sed -i 's/^dutycycle .*/dutycycle 0.01/' "$work/demo.pult"
grep -q '^dutycycle 0.01' "$work/demo.pult" || { echo "$0: no chart in the demo project" >&2; exit 1; }

cd "$work"
"$sim" --quiet --rate 100 &
sim_pid=$!

export PULTORA_SOAK_PROGRAM=$pultora PULTORA_SOAK_PROJECT=$work/demo.pult PULTORA_SOAK_MINUTES=$minutes
export PULTORA_DEMO_CONNECT=$root/tools/demo-connect.sh
xvfb-run -a -s "-screen 0 1000x520x24" bash -c '
  set -euo pipefail
  "$PULTORA_SOAK_PROGRAM" "$PULTORA_SOAK_PROJECT" >/dev/null 2>&1 &
  pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  window=$(timeout 30 xdotool search --sync --onlyvisible --name Pultora | head -n 1)
  record=$(dirname "$PULTORA_SOAK_PROJECT")/demo-werte.csv
  source "$PULTORA_DEMO_CONNECT"
  connect_demo "$window" "$record"
  sleep 10
  rss() { awk "/^VmRSS:/ { print \$2 }" "/proc/$pid/status"; }
  first=$(rss)
  show() { awk -v m="$1" -v kb="$2" "BEGIN { printf \"minute %d: RSS %.1f MiB\\n\", m, kb / 1024 }"; }
  show 0 "$first"
  last=$first
  for ((m = 1; m <= PULTORA_SOAK_MINUTES; m++)); do
    sleep 60
    kill -0 "$pid" 2>/dev/null || { echo "the program ended" >&2; exit 1; }
    last=$(rss)
    show "$m" "$last"
  done
  # kB per minute to MiB per hour.
  awk -v a="$first" -v b="$last" -v m="$PULTORA_SOAK_MINUTES" \
    "BEGIN { printf \"growth: %.1f MiB per hour\\n\", (b - a) * 60 / m / 1024 }"
'
# One curve takes about 16,8 bytes a sample, four curves about 43,1 (one time
# column for all four): at 100 samples a second that is what the charts keep.
awk 'BEGIN { printf "kept by the two charts at 10 ms: %.1f MiB per hour (up to 24 hours or 256 MiB each)\n", (16.8 + 43.1) * 100 * 3600 / 1048576 }'
