#!/usr/bin/env bash
# Makes both packages as `./run package` does and reads what they hold:
# - the .deb: i386, the project's version, the i386 libraries it needs, and
#   everything `cmake --install` puts in place (apt can install it here);
# - the Windows zip: the three DLLs, the two programs, the headers and the
#   README, and no compiler runtime DLL.
#   packages_test.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR VERSION
set -euo pipefail
linux_build=$1
windows_build=$2
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; status=1; }
status=0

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
            /usr/include/orndal/version.h $libdir/pkgconfig/orndal.pc $libdir/cmake/orndal/orndalConfig.cmake \
            $libdir/cmake/orndal/orndalTargets.cmake /usr/share/man/man1/orndal.1 /usr/share/man/man1/dl205sim.1 \
            /usr/share/doc/orndal/README.md /usr/share/doc/orndal/examples/c-host/host.c \
            /usr/share/orndal/wireshark/hei_ccm.lua; do
  echo "$contents" | grep -qx "$path" || fail "the .deb lacks $path"
done
if echo "$contents" | grep -q "_tests\|_fuzz\|wine_host\|orndal_bench"; then fail "the .deb carries test programs"; fi
# The installed tool finds the driver in the multiarch library directory.
"$work/root/usr/bin/orndal" info --driver "$work/root$libdir/liborndal32.so" >/dev/null || fail "orndal info from the unpacked .deb"
if command -v apt-get >/dev/null; then
  apt-get install -s "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get cannot install the .deb"; }
fi

zip=$work/orndal-${version}-win32.zip
[ -f "$zip" ] || { ls "$work"; echo "FAIL: no $(basename "$zip")"; exit 1; }
entries=$(cmake -E tar tf "$zip" | sed "s#^orndal-${version}-win32/##" | grep -v '/$' | sort)
expected=$(printf '%s\n' ORNDAL32.dll TALMEX.dll hei32_2.dll orndal.exe dl205sim.exe README.md \
           include/orndal/vpi.h include/orndal/hei32.h include/orndal/talmex.h include/orndal/version.h | sort)
[ "$entries" = "$expected" ] || fail "the zip holds: $(echo "$entries" | tr '\n' ' ') (expected: $(echo "$expected" | tr '\n' ' '))"
if cmake -E tar tf "$zip" | grep -qi "libgcc\|libstdc\|winpthread"; then fail "the zip carries a compiler runtime DLL"; fi

[ $status -eq 0 ] && echo "PASS: orndal_${version}_i386.deb and orndal-${version}-win32.zip"
exit $status
