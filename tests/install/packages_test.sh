#!/usr/bin/env bash
# Makes both packages as `./run package` does and reads what they hold:
# - the .deb: i386, the project's version, the i386 libraries it needs, and
#   everything `cmake --install` puts in place (apt can install it here), with
#   Debian's machine-readable copyright file; i686-linux-gnu-pkg-config finds
#   its orndal.pc;
# - the Windows zip: at the top what is deployed (ORNDAL32.dll, the
#   deployment note with CRLF line ends, the licence, the README, the
#   headers), in try/ the programs with a copy of the driver and our two
#   stand-in DLLs; no compiler runtime DLL and no debug sections; every file
#   the note cites is there;
# - under Wine, from the unpacked zip: the programs run from try/ alone (info,
#   whose banner a console shows undamaged, and a read against the Linux
#   simulator on loopback); the note's first runs work as written; its check
#   of a maker's hei32_2.dll tells one with the seven functions from one that
#   lacks HEIClose.
#   packages_test.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR VERSION SOURCE_DIR
set -euo pipefail
linux_build=$1
windows_build=$2
version=$3
source=$4
work=$(mktemp -d)
simulator_pid=
cleanup() {
  if [ -n "$simulator_pid" ]; then kill "$simulator_pid" 2>/dev/null || true; wait "$simulator_pid" 2>/dev/null || true; fi
  stop_wine_prefix
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; status=1; }
status=0
source "$(dirname "$0")/../windows/wine_prefix.sh"

(cd "$linux_build" && cpack -G DEB -B "$work" >"$work/deb.log" 2>&1) || { cat "$work/deb.log"; echo "FAIL: cpack DEB"; exit 1; }
(cd "$windows_build" && cpack -G ZIP -B "$work" >"$work/zip.log" 2>&1) || { cat "$work/zip.log"; echo "FAIL: cpack ZIP"; exit 1; }

deb=$work/orndal_${version}_i386.deb
[ -f "$deb" ] || { ls "$work"; echo "FAIL: no $(basename "$deb")"; exit 1; }
[ "$(dpkg-deb -f "$deb" Package)" = orndal ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Architecture)" = i386 ] || fail "architecture"
[ "$(dpkg-deb -f "$deb" Recommends)" = libjs-dygraphs ] || fail "Recommends: $(dpkg-deb -f "$deb" Recommends)"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libc6 libstdc++6 libgcc-s1 libcpp-httplib0.11; do
  echo "$depends" | grep -q "\b$needed\b" || fail "Depends lacks $needed: $depends"
done
# Every library the binaries load comes from the C library, the C++ library,
# libgcc or the package itself.
dpkg-deb -x "$deb" "$work/root"
loaded=$(find "$work/root" -type f \( -name '*.so*' -o -path '*/bin/*' \) -exec readelf -d {} + 2>/dev/null |
         sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u | tr '\n' ' ')
for library in $loaded; do
  case $library in
    libc.so.6|libm.so.6|ld-linux.so.2|libstdc++.so.6|libgcc_s.so.1|liborndal32.so.0|libtalmex.so|libhei32_2.so) ;;
    libcpp-httplib.so.0.11) ;;  # orndal serve's HTTP server
    *) fail "a binary needs $library, which Depends does not cover" ;;
  esac
done
contents=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's#^\./#/#')
libdir=/usr/lib/i386-linux-gnu
for path in $libdir/liborndal32.so.$version $libdir/liborndal32.so.0 $libdir/liborndal32.so \
            $libdir/libtalmex.so $libdir/libhei32_2.so /usr/bin/orndal /usr/bin/dl205sim \
            /usr/include/orndal/vpi.h /usr/include/orndal/hei32.h /usr/include/orndal/talmex.h \
            /usr/include/orndal/talmex_sink.h /usr/include/orndal/version.h $libdir/pkgconfig/orndal.pc \
            $libdir/cmake/orndal/orndalConfig.cmake $libdir/cmake/orndal/orndalTargets.cmake \
            /usr/share/cmake/orndal/orndalConfig.cmake /usr/share/man/man1/orndal.1 /usr/share/man/man1/dl205sim.1 \
            /usr/share/man/man3/orndal-vpi.3 /usr/share/doc/orndal/README.md /usr/share/doc/orndal/docs/orndal.md /usr/share/doc/orndal/copyright \
            /usr/share/doc/orndal/examples/c-host/host.c /usr/share/orndal/wireshark/hei_ccm.lua; do
  echo "$contents" | grep -qx "$path" || fail "the .deb lacks $path"
done
if echo "$contents" | grep -q "_tests\|_fuzz\|wine_host\|orndal_bench"; then fail "the .deb carries test programs"; fi
# Debian's machine-readable copyright file, with the licence of LICENSE.
copyright=$work/root/usr/share/doc/orndal/copyright
head -1 "$copyright" | grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
  fail "the copyright file is not in the machine-readable format"
grep -qx "Copyright: 2026 The ORNDAL developers" "$copyright" || fail "the copyright file's Copyright field"
grep -qx "License: Expat" "$copyright" || fail "the copyright file's License field"
[ "$(sed -n 's/^ //; s/^\.$//; /^Permission/,$p' "$copyright")" = "$(sed -n '/^Permission/,$p' "$(dirname "$0")/../../LICENSE")" ] ||
  fail "the copyright file's licence text is not LICENSE's"
# The cross pkg-config of pkgconf:i386 searches where the .deb puts orndal.pc.
if command -v i686-linux-gnu-pkg-config >/dev/null; then
  search=$(i686-linux-gnu-pkg-config --dump-personality | sed -n 's/^DefaultSearchPaths: //p' | tr ' ' '\n')
  grep -qx "$libdir/pkgconfig" <<<"$search" || fail "i686-linux-gnu-pkg-config does not search $libdir/pkgconfig"
else
  fail "i686-linux-gnu-pkg-config is missing (Debian package pkgconf:i386; ./run installs it)"
fi
# The installed tool finds the driver in the multiarch library directory.
"$work/root/usr/bin/orndal" info --driver "$work/root$libdir/liborndal32.so" >/dev/null || fail "orndal info from the unpacked .deb"
if command -v apt-get >/dev/null; then
  apt-get install -s "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get cannot install the .deb"; }
fi

zip=$work/orndal-${version}-win32.zip
[ -f "$zip" ] || { ls "$work"; echo "FAIL: no $(basename "$zip")"; exit 1; }
entries=$(cmake -E tar tf "$zip" | sed "s#^orndal-${version}-win32/##" | grep -v '/$' | sort)
expected=$(printf '%s\n' ORNDAL32.dll README-DEPLOY.txt LICENSE.txt README.md \
           include/orndal/vpi.h include/orndal/hei32.h include/orndal/talmex.h include/orndal/talmex_sink.h \
           include/orndal/version.h try/orndal.exe try/dl205sim.exe try/ORNDAL32.dll try/TALMEX.dll try/hei32_2.dll \
           $(cd "$source/docs" && ls *.md *.png | sed 's#^#docs/#') |
           sort)
[ "$entries" = "$expected" ] || fail "the zip holds: $(echo "$entries" | tr '\n' ' ') (expected: $(echo "$expected" | tr '\n' ' '))"
if cmake -E tar tf "$zip" | grep -qi "libgcc\|libstdc\|winpthread"; then fail "the zip carries a compiler runtime DLL"; fi
mkdir "$work/unzipped"
(cd "$work/unzipped" && cmake -E tar xf "$zip")
top=$work/unzipped/orndal-${version}-win32
# Read whole before grep: with pipefail, a grep -q that stops early fails the pipe.
for binary in "$top"/*.dll "$top"/try/*; do
  sections=$(i686-w64-mingw32-objdump -h "$binary") || fail "objdump cannot read $binary"
  if grep -q '\.debug' <<<"$sections"; then fail "$(basename "$binary") has debug sections"; fi
done
# The same driver in try/: strip stamps each copy with its own time and
# header checksum, which may differ; nothing else may.
pe_header=$(od -An -tu4 -j60 -N4 "$top/ORNDAL32.dll" | tr -d ' ')
differences=$(cmp -l "$top/ORNDAL32.dll" "$top/try/ORNDAL32.dll" 2>&1 |
              awk -v pe="$pe_header" '!(($1 >= pe + 9 && $1 <= pe + 12) || ($1 >= pe + 89 && $1 <= pe + 92))') || true
[ -z "$differences" ] || fail "try/ORNDAL32.dll is not the driver at the top: $differences"
# The console shows orndal.exe's UTF-8 (the banner): it sets the code page.
grep -qw "SetConsoleOutputCP" <<<"$(i686-w64-mingw32-objdump -p "$top/try/orndal.exe")" ||
  fail "orndal.exe does not set the console's code page"

# The note and the licence: CRLF on every line, and every file the note cites.
note=$top/README-DEPLOY.txt
for text in "$note" "$top/LICENSE.txt"; do
  [ "$(grep -c $'\r$' "$text")" = "$(wc -l <"$text")" ] || fail "$(basename "$text") has lines without CRLF"
done
grep -q "MIT License" "$top/LICENSE.txt" || fail "LICENSE.txt is not the licence"
# The list under "What this zip holds", and every try\ path in the text.
cited=$( (tr -d '\r' <"$note" | sed -n '/^What this zip holds/,/^$/p' | sed -n 's/^  \([^ ]*\) .*/\1/p'
          tr -d '\r' <"$note" | grep -o 'try\\[A-Za-z0-9_][A-Za-z0-9_.]*') | tr '\\' '/' | sort -u)
[ "$(echo "$cited" | wc -l)" -ge 10 ] || fail "the note cites too few files: $cited"
for path in $cited; do
  [ -e "$top/$path" ] || fail "the note cites $path, which the zip lacks"
done
for function in HEIOpen HEIOpenTransport HEIOpenDevice HEICCMRequest HEICloseDevice HEICloseTransport HEIClose; do
  grep -qw "$function" "$note" || fail "the note does not name $function"
done

# Under Wine: the programs of try/ with nothing but what lies beside them.
require_wine "the zip's programs were"
create_wine_prefix "$work"
info=$(cd "$top/try" && timeout 120 wine ./orndal.exe info 2>&1) || { echo "$info"; fail "try/orndal.exe info"; }
grep -q "^HEI: .*try.hei32_2.dll" <<<"$info" && grep -q "this project's HEI library" <<<"$info" &&
  grep -q "exports all seven functions the driver imports" <<<"$info" ||
  { echo "$info"; fail "try/orndal.exe info does not load the driver with our HEI library beside it"; }
# In a console (Wine's, on a pseudo-terminal that script(1) opens) the banner
# shows its box drawing, not its UTF-8 bytes read as another code page.
console=$(cd "$top/try" && LC_ALL=C.UTF-8 timeout 120 script -qec "wine ./orndal.exe info" /dev/null 2>&1 |
          sed 's/\x1b\[[?0-9;]*[A-Za-z]//g' | tr -d '\r') || fail "try/orndal.exe info in a console"
grep -q "┌─*┐" <<<"$console" && grep -q "█████▓▓▓▓▓▓" <<<"$console" ||
  { echo "$console"; fail "the banner is garbled in the console"; }
simulator_version=$(cd "$top/try" && timeout 60 wine ./dl205sim.exe --version 2>&1) || fail "try/dl205sim.exe --version"
grep -q "$version" <<<"$simulator_version" || fail "try/dl205sim.exe --version says: $simulator_version"
# A station of the Linux simulator on a loopback address of its own (under
# Wine, dl205sim.exe would bind the port on every loopback address).
for attempt in $(seq 1 20); do
  address=127.93.$(( ($$ + attempt) % 250 + 1 )).$(( RANDOM % 250 + 2 ))
  "$linux_build/bin/dl205sim" --station "$address" >"$work/sim.log" 2>&1 &
  simulator_pid=$!
  for _ in $(seq 1 50); do
    grep -q serving "$work/sim.log" && break
    kill -0 "$simulator_pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q serving "$work/sim.log" && break
  kill "$simulator_pid" 2>/dev/null || true; wait "$simulator_pid" 2>/dev/null || true
  simulator_pid=
done
if [ -n "$simulator_pid" ]; then
  reading=$(cd "$top/try" && timeout 120 wine ./orndal.exe read 01V2000 --station "01=$address" 2>&1) ||
    { echo "$reading"; fail "try/orndal.exe read against $address"; }
else
  cat "$work/sim.log"; fail "the simulator did not start"
fi

# The note's first runs, from the top of the zip, for a host folder that holds
# the driver from the top of the zip and a HEI library (ours, standing in for
# the maker's), and a data folder with the station file.
mkdir -p "$work/hmi/Data"
cp "$top/ORNDAL32.dll" "$top/try/hei32_2.dll" "$work/hmi/"
printf '01=%s\r\n' "$address" >"$work/hmi/Data/ornDAL01.int"
first=$(cd "$top" && timeout 120 wine try/orndal.exe stations --check --dir "$work/hmi/Data" 2>&1) ||
  { echo "$first"; fail "the note's stations --check"; }
first=$(cd "$top" && timeout 120 wine try/orndal.exe read 01V2000 --driver "$work/hmi/ORNDAL32.dll" --dir "$work/hmi/Data" 2>&1) ||
  { echo "$first"; fail "the note's read through the driver in the host folder"; }

# The note's check of a maker's hei32_2.dll, in an HMI folder that holds the
# driver from the top of the zip: one library with the seven functions, one
# without HEIClose.
seven=(HEIOpen HEIOpenTransport HEIOpenDevice HEICCMRequest HEICloseDevice HEICloseTransport HEIClose)
make_hei_library() {  # FOLDER FUNCTION...: a hei32_2.dll in FOLDER that exports the FUNCTIONs
  local folder=$1 function
  shift
  mkdir -p "$folder"
  for function in "$@"; do echo "__declspec(dllexport) int $function(void) { return 0; }"; done >"$folder/hei.c"
  i686-w64-mingw32-gcc -shared -o "$folder/hei32_2.dll" "$folder/hei.c" && cp "$top/ORNDAL32.dll" "$folder/"
}
make_hei_library "$work/hmi-complete" "${seven[@]}" || fail "building a complete hei32_2.dll"
make_hei_library "$work/hmi-lacking" "${seven[@]:0:6}" || fail "building a hei32_2.dll without HEIClose"
check=$(cd "$top" && timeout 120 wine try/orndal.exe info --driver "$work/hmi-complete/ORNDAL32.dll" 2>&1) ||
  { echo "$check"; fail "the note's check of a complete hei32_2.dll"; }
grep -q "^HEI: .*hmi-complete.hei32_2.dll" <<<"$check" && grep -q "not this project's HEI library" <<<"$check" &&
  grep -q "exports all seven functions" <<<"$check" || { echo "$check"; fail "the check of a complete hei32_2.dll"; }
check_status=0
check=$(cd "$top" && timeout 120 wine try/orndal.exe info --driver "$work/hmi-lacking/ORNDAL32.dll" 2>&1) || check_status=$?
[ "$check_status" = 5 ] && grep -q "LACKS functions the driver imports: HEIClose;" <<<"$check" ||
  { echo "$check"; fail "the check of a hei32_2.dll without HEIClose (status $check_status)"; }

[ $status -eq 0 ] && echo "PASS: orndal_${version}_i386.deb and orndal-${version}-win32.zip"
exit $status
