#!/usr/bin/env bash
# Brings the English catalogue up to date with the texts in the sources:
# new texts arrive unfinished, texts no longer used are dropped. Translate
# the unfinished ones (Qt Linguist or any editor) before committing; the
# test suite fails while one is left.
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
"$lupdate" -no-obsolete -locations none -source-language de_DE -target-language en_US \
  src -ts translations/pultora_en.ts
