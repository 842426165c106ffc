#!/usr/bin/env bash
# The driver library exports VpiMain and nothing else, binds err to the host
# support library's own version of it (never to the C library's err(3)), and
# imports the seven HEI functions and no other; the HEI library exports those
# seven and its exports for tools (HEIWireProtocolVersion, by which a host
# tells it from other HEI libraries, and the trace hook).
#   check_exports.sh DRIVER HEI_LIBRARY
set -euo pipefail
export LC_ALL=C
driver=$1
hei=$2
status=0
hei_tool_functions="HEIWireProtocolVersion HEISetTraceHook"

defined() {  # the exported names, without their versions, sorted
  nm -D --defined-only --format=posix "$1" | awk '$2 ~ /^[TDBRWVi]$/ {sub(/@.*/, "", $1); print $1}' | sort
}
list() { tr '\n' ' ' | sed 's/ $//'; }

exports=$(defined "$driver" | list)
if [ "$exports" != "VpiMain" ]; then
  echo "FAIL: $driver exports: $exports (want exactly VpiMain)"
  status=1
fi

needed=$(readelf -d "$driver" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
for library in libtalmex.so libhei32_2.so; do
  case " $needed" in *" $library "*) ;; *) echo "FAIL: $driver does not load $library (needs: $needed)"; status=1 ;; esac
done

if ! nm -D --undefined-only "$driver" | grep -qE ' err@TALMEX_1\.0$'; then
  echo "FAIL: $driver imports err without the TALMEX_1.0 version:"
  nm -D --undefined-only "$driver" | grep -w err || true
  status=1
fi

hei_functions=$(printf '%s\n' HEIOpen HEIOpenTransport HEIOpenDevice HEICCMRequest HEICloseDevice \
                  HEICloseTransport HEIClose | sort | list)
imported=$(nm -D --undefined-only "$driver" | awk '{sub(/@.*/, "", $2); print $2}' | grep '^HEI' | sort | list)
if [ "$imported" != "$hei_functions" ]; then
  echo "FAIL: $driver imports the HEI functions $imported (want exactly $hei_functions)"
  status=1
fi

want=$(printf '%s\n' $hei_functions $hei_tool_functions | sort | list)
exports=$(defined "$hei" | list)
if [ "$exports" != "$want" ]; then
  echo "FAIL: $hei exports: $exports (want exactly $want)"
  status=1
fi

[ $status -eq 0 ] && echo "driver: exports VpiMain; imports err@TALMEX_1.0 and the seven HEI functions;" \
                          "HEI library: exports those seven and $hei_tool_functions"
exit $status
