#!/usr/bin/env bash
# Runs the main example, memcard, on the emulated board with the sample card
# and prints its console.
set -euo pipefail
build=${1:-build}
image=$build/images/memcard.elf
card=$build/cards/sample-card.img
for file in "$image" "$card"; do
  [ -f "$file" ] || { echo "no $file: build first (make build)" >&2; exit 1; }
done
exec "$build/bin/f4sim" --card "$card" --max-instructions 50000000 "$image"
