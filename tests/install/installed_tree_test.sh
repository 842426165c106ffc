#!/usr/bin/env bash
# A host's developer takes the driver from an installed tree:
# - `cmake --install` of the build into a temporary prefix;
# - the public header alone compiles as C99 and C++17 (-pedantic, -Werror);
# - the example host builds against the installed tree through find_package
#   and through pkg-config;
# - the installed dl205sim serves a station on a loopback address, and both
#   builds of the example write a word and read it back through the installed
#   driver, which finds its support libraries through its RUNPATH.
#   installed_tree_test.sh BUILD_DIR SOURCE_DIR LIBDIR (relative to the prefix)
set -euo pipefail
build_dir=$1
source_dir=$2
libdir=$3
work=$(mktemp -d)
simulator_pid=
cleanup() {
  if [ -n "$simulator_pid" ]; then kill "$simulator_pid" 2>/dev/null || true; wait "$simulator_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=$work/prefix
cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
for file in bin/orndal bin/dl205sim include/orndal/vpi.h include/orndal/hei32.h include/orndal/talmex.h \
            include/orndal/version.h "$libdir/pkgconfig/orndal.pc" "$libdir/cmake/orndal/orndalConfig.cmake" \
            "$libdir/cmake/orndal/orndalConfigVersion.cmake" share/man/man1/orndal.1 share/man/man1/dl205sim.1 \
            share/doc/orndal/README.md share/orndal/wireshark/hei_ccm.lua; do
  [ -e "$prefix/$file" ] || fail "$file is not installed"
done
library=$(readlink -f "$prefix/$libdir/liborndal32.so")
readelf -d "$library" | grep -q 'Library soname: \[liborndal32.so.0\]' || fail "liborndal32's SONAME"
readelf -d "$library" | grep -q 'Library runpath: \[\$ORIGIN\]' || fail "liborndal32's RUNPATH"
version=$("$prefix/bin/orndal" --version)
[ "$version" = "orndal $(sed -n 's/^Version: //p' "$prefix/$libdir/pkgconfig/orndal.pc")" ] || fail "orndal --version says '$version'"

# The header on its own, as C and as C++.
printf '#include <orndal/vpi.h>\nint main(void) { VpiRequest r; DriverContext c; r.context = &c; return (int)sizeof r - 20; }\n' >"$work/header.c"
gcc -m32 -std=c99 -pedantic -Wall -Wextra -Werror -I"$prefix/include" "$work/header.c" -o "$work/header_c99" || fail "vpi.h as C99"
gcc -m32 -std=c11 -pedantic -Wall -Wextra -Werror -I"$prefix/include" -c "$work/header.c" -o /dev/null || fail "vpi.h as C11"
g++ -m32 -x c++ -std=c++17 -pedantic -Wall -Wextra -Werror -I"$prefix/include" -c "$work/header.c" -o /dev/null || fail "vpi.h as C++17"

# The example, through find_package and through pkg-config.
cmake -S "$source_dir/examples/c-host" -B "$work/example" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_C_FLAGS="-m32 -Wall -Wextra -Werror" -DCMAKE_BUILD_RPATH="$prefix/$libdir" >"$work/example.log" 2>&1 \
  || { cat "$work/example.log"; fail "configuring the example with find_package(orndal)"; }
cmake --build "$work/example" >>"$work/example.log" 2>&1 || { cat "$work/example.log"; fail "building the example"; }
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
# shellcheck disable=SC2046
gcc -m32 -std=c99 -pedantic -Wall -Wextra -Werror "$source_dir/examples/c-host/host.c" -o "$work/c-host-pc" \
    $(pkg-config --cflags --libs orndal) -Wl,-rpath,"$(pkg-config --variable=libdir orndal)" || fail "building the example with pkg-config"

# A station on a loopback address of its own: tests run side by side.
start_simulator() {
  local attempt address
  for attempt in $(seq 1 40); do
    address=127.91.$(( ($$ + attempt) % 250 + 1 )).$(( RANDOM % 250 + 2 ))
    "$prefix/bin/dl205sim" --station "$address" >"$work/sim.log" 2>&1 &
    simulator_pid=$!
    for _ in $(seq 1 50); do
      if grep -q "serving" "$work/sim.log"; then echo "$address"; return 0; fi
      kill -0 "$simulator_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$simulator_pid" 2>/dev/null || true; wait "$simulator_pid" 2>/dev/null || true
    simulator_pid=
  done
  return 1
}
mkdir "$work/run"
start_simulator >"$work/address" || { cat "$work/sim.log"; fail "dl205sim did not start"; }
# Read back from the file: $(...) would run the function in a subshell and lose its pid.
address=$(cat "$work/address")
printf '01=%s\n' "$address" >"$work/run/ornDAL01.int"

cd "$work/run"
for host in "$work/example/c-host" "$work/c-host-pc"; do
  value=$(( RANDOM % 60000 + 1 ))
  output=$("$host" "$value" 2>&1) || { echo "$output"; fail "$host against $address"; }
  echo "$output" | grep -qx "V2000 = $value" || { echo "$output"; fail "$host did not read back $value"; }
done
echo "PASS: installed tree, find_package and pkg-config hosts read back from $address"
