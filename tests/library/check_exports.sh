#!/usr/bin/env bash
# The driver library exports VpiMain and nothing else, and binds err to the
# host support library's own version of it, never to the C library's err(3).
set -euo pipefail
driver=$1
status=0

exports=$(nm -D --defined-only --format=posix "$driver" | awk '$2 ~ /^[TDBRWVi]$/ {print $1}' | grep -v '@' | sort)
if [ "$exports" != "VpiMain" ]; then
  echo "FAIL: $driver exports: ${exports//$'\n'/ } (want exactly VpiMain)"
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
for function in HEIOpen HEIOpenTransport HEIOpenDevice HEICCMRequest HEICloseDevice HEICloseTransport HEIClose; do
  nm -D --undefined-only "$driver" | grep -qE " ${function}(@|$)" || { echo "FAIL: $function not imported"; status=1; }
done

[ $status -eq 0 ] && echo "exports: VpiMain; imports err@TALMEX_1.0 and the seven HEI functions"
exit $status
