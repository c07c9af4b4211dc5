#!/usr/bin/env bash
# Runs every benchmark the build made (bin/f4bench-*) and prints their figures.
set -euo pipefail
build=${1:-build}
found=0
for bench in "$build"/bin/f4bench-*; do
  [ -x "$bench" ] || continue
  found=1
  "$bench"
done
[ "$found" -eq 1 ] || { echo "no benchmark built" >&2; exit 1; }
