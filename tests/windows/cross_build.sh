#!/usr/bin/env bash
# Cross-builds the windows preset (MinGW-w64, 32-bit Windows) into BUILD_DIR:
# ORNDAL32.dll, TALMEX.dll, hei32_2.dll, the programs, and the Win32 host that
# runs under Wine.
#   cross_build.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2

for compiler in i686-w64-mingw32-gcc-posix i686-w64-mingw32-g++-posix; do
  if ! command -v "$compiler" >/dev/null; then
    echo "FAIL: $compiler is missing (Debian package g++-mingw-w64-i686; ./run installs it)"
    exit 1
  fi
done

cd "$source_dir"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake --preset windows -B "$build_dir" >"$log" 2>&1; then
  cat "$log"
  echo "FAIL: configuring the windows preset in $build_dir"
  exit 1
fi
cmake --build "$build_dir" -j "$(nproc)"
