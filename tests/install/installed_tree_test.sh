#!/usr/bin/env bash
# A host's developer takes the driver from an installed tree:
# - `cmake --install` of the build into a temporary prefix;
# - the public header alone compiles as C99 and C++17 (-pedantic, -Werror);
# - the example host builds against the installed tree through find_package
#   and through pkg-config;
# - the host of orndal-vpi(3)'s EXAMPLES builds with the page's line
#   (pkg-config with PKG_CONFIG_PATH) and reads a word, the driver's messages
#   reaching its sink; a host that includes <err.h> and sets a sink builds with
#   that line and through find_package with orndal::orndal32 alone, and its
#   sink gets the driver's messages; a 64-bit CMake project is refused with
#   the reason;
# - orndal-vpi(3) and the other man pages render without warnings;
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
            include/orndal/talmex_sink.h include/orndal/version.h "$libdir/pkgconfig/orndal.pc" \
            "$libdir/cmake/orndal/orndalConfig.cmake" "$libdir/cmake/orndal/orndalConfigVersion.cmake" \
            share/cmake/orndal/orndalConfig.cmake share/man/man1/orndal.1 share/man/man1/dl205sim.1 \
            share/man/man3/orndal-vpi.3 share/doc/orndal/README.md share/doc/orndal/copyright \
            share/orndal/wireshark/hei_ccm.lua; do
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

# The man pages as man shows them: no warnings from groff or man.
for page in "$prefix"/share/man/man*/*; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$warnings"; fail "man warns about $(basename "$page")"; }
done
LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$prefix/share/man/man3/orndal-vpi.3" 2>/dev/null | grep -q "TalmexSetSink" ||
  fail "orndal-vpi(3) does not render"

# The pkg-config line of orndal-vpi(3), run as written but for the prefix:
# the .deb's /usr/lib/i386-linux-gnu is here $prefix/$libdir. It builds the
# host of the page's EXAMPLES, and the sink host.
sink_host_source=$source_dir/tests/install/sink_host
page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$prefix/share/man/man3/orndal-vpi.3" 2>/dev/null)
documented='gcc -m32 host.c -o host $(PKG_CONFIG_PATH=/usr/lib/i386-linux-gnu/pkgconfig pkg-config --cflags --libs orndal)'
grep -qF "$documented" <<<"$page" || fail "orndal-vpi(3) no longer gives the line: $documented"
pc_line=${documented//\/usr\/lib\/i386-linux-gnu/$prefix/$libdir}
awk '/^ *#include <stdio.h>/ {on = 1} on {print} on && /^ *return 0;/ {last = 1; next} last && /^ *}$/ {exit}' \
    <<<"$page" >"$work/host.c"
(cd "$work" && eval "$pc_line") || { cat "$work/host.c"; fail "the host of orndal-vpi(3) with the page's pkg-config line"; }
mv "$work/host" "$work/man-page-host"
cp "$sink_host_source/sink_host.c" "$work/host.c"
(cd "$work" && eval "$pc_line") || fail "the sink host with the pkg-config line of orndal-vpi(3)"
mv "$work/host" "$work/sink-host-pc"
# A host that includes <err.h> must not see TALMEX's err.
gcc -m32 -std=c99 -pedantic -Wall -Wextra -Werror -I"$prefix/include" -c "$sink_host_source/sink_host.c" -o /dev/null ||
  fail "<err.h> with orndal/talmex_sink.h"

cmake -S "$sink_host_source" -B "$work/sink-host-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_C_FLAGS="-m32 -Wall -Wextra -Werror" -DCMAKE_BUILD_RPATH="$prefix/$libdir" >"$work/sink.log" 2>&1 \
  || { cat "$work/sink.log"; fail "configuring the sink host with find_package(orndal)"; }
cmake --build "$work/sink-host-cmake" >>"$work/sink.log" 2>&1 || { cat "$work/sink.log"; fail "building the sink host"; }

# Without -m32: refused at find_package, saying what to add.
if cmake -S "$sink_host_source" -B "$work/sink-host-64" -DCMAKE_PREFIX_PATH="$prefix" >"$work/sink64.log" 2>&1; then
  fail "a 64-bit project found orndal"
fi
grep -q "orndal's libraries are 32-bit" "$work/sink64.log" && grep -q -- "-DCMAKE_C_FLAGS=-m32" "$work/sink64.log" ||
  { cat "$work/sink64.log"; fail "the 64-bit project is not told to build for 32-bit"; }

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
# The pkg-config builds have no RUNPATH (the .deb's libraries lie where the
# loader looks).
output=$(LD_LIBRARY_PATH=$prefix/$libdir "$work/man-page-host" 2>&1) || { echo "$output"; fail "the host of orndal-vpi(3)"; }
grep -q "^V2000 = [0-9]*$" <<<"$output" && grep -q "^driver \[32\]: " <<<"$output" ||
  { echo "$output"; fail "the host of orndal-vpi(3) did not read V2000 or got no messages"; }
for host in "$work/sink-host-pc" "$work/sink-host-cmake/sink_host"; do
  output=$(LD_LIBRARY_PATH=$prefix/$libdir "$host" 2>&1) || { echo "$output"; fail "$host"; }
  grep -q "^sink: \[32\] " <<<"$output" || { echo "$output"; fail "$host: the driver's messages missed its sink"; }
done
echo "PASS: installed tree, find_package and pkg-config hosts read back from $address; sink hosts; man pages"
