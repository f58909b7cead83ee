#!/usr/bin/env bash
# Sets up, builds and starts Pultora.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPULTORA_TESTS=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target pultora pultora-sim
exec "$root/build/src/pultora"
