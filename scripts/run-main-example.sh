#!/usr/bin/env bash
# Runs the main example on the emulated board and prints its console.
set -euo pipefail
build=${1:-build}
image=$build/images/memcard.elf
card=$build/cards/sample-card.img
if [ -f "$image" ] && [ -f "$card" ]; then
  exec "$build/bin/f4sim" --card "$card" --max-instructions 50000000 "$image"
fi
for image in "$build"/images/*.elf; do
  exec "$build/bin/f4sim" --max-instructions 50000000 "$image"
done
echo "no image built" >&2; exit 1
