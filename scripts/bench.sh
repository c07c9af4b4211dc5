#!/usr/bin/env bash
# Prints the footprint and speed table of the built images (make bench):
# the toolchain it was built with, then bin/f4bench's table. Board speed is
# wall-clock time and varies with the machine's load; every other figure is
# counted on the emulated board and repeats exactly.
set -euo pipefail
build=${1:-build}
bench="$build/bin/f4bench"
[ -x "$bench" ] || { echo "no $bench: build first (make build)" >&2; exit 1; }

newlib=$(echo | arm-none-eabi-gcc -specs=nano.specs -dM -E -include newlib.h - 2>/dev/null |
         sed -n 's/^#define _NEWLIB_VERSION "\(.*\)"$/\1/p')
echo "toolchain: $(arm-none-eabi-gcc --version | head -1), newlib-nano ${newlib:-unknown}"
"$bench" "$build"
