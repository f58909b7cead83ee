#!/usr/bin/env bash
# Makes the demo project and the README's screenshots again: builds the
# program's tools, starts the device simulator on 127.0.0.1 and runs the
# screenshot tool in a virtual X server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPULTORA_TESTS=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target pultora-shots pultora-sim
QT_QPA_PLATFORM=offscreen "$root/build/tools/pultora-shots" --make-demo "$root/examples/demo.pult"
"$root/build/tools/pultora-sim" --quiet &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
for language in de en; do
  xvfb-run -a -s "-screen 0 1000x520x24" "$root/build/tools/pultora-shots" "$root/docs/screenshots" "$root/examples/demo.pult" "$language"
done
