#!/usr/bin/env bash
# Runs the Win32 host (orndal_wine_host.exe) of the Windows build under Wine,
# in a throw-away Wine prefix, against the Linux simulator serving two stations
# on free loopback addresses; then has the Win32 host tool (orndal.exe) name
# the HEI library the driver loaded and read back a value the session wrote,
# and checks that the stations' memory holds what the session wrote.
#   wine_session.sh SIMULATOR WINDOWS_BIN_DIR DATA_DIR
# DATA_DIR holds the stations' memory images before (stationN.image) and after
# (stationN.after) the session. Everything this script starts (the simulator,
# the Wine server of its prefix) it stops again.
set -euo pipefail
simulator=$(realpath "$1")
bin=$(realpath "$2")
data=$(realpath "$3")
vpi=7

fail() {
  echo "FAIL: $*"
  exit 1
}

source "$(dirname "$0")/wine_prefix.sh"
require_wine "the Windows build was"
for file in ORNDAL32.dll TALMEX.dll hei32_2.dll orndal_wine_host.exe orndal.exe; do
  [ -f "$bin/$file" ] || fail "$bin/$file was not built"
done
[ -x "$simulator" ] || fail "no simulator program at $simulator"

work=$(mktemp -d "${TMPDIR:-/tmp}/orndal-wine.XXXXXX")
simulator_pid=""

stop_simulator() {
  if [ -n "$simulator_pid" ]; then
    kill -INT "$simulator_pid" 2>/dev/null || true
    wait "$simulator_pid" 2>/dev/null || true
    simulator_pid=""
  fi
}

cleanup() {
  stop_simulator
  stop_wine_prefix
  rm -rf "$work"
}
trap cleanup EXIT

create_wine_prefix "$work"

# Two stations on a loopback network of their own, so that other tests' stations
# on 127.0.0.x never meet these; another network when the port is taken.
for attempt in 1 2 3 4 5; do
  network="127.$((RANDOM % 254 + 1)).$((RANDOM % 256))"
  station1=$network.2
  station2=$network.3
  cp "$data/station1.image" "$work/station1.image"
  cp "$data/station2.image" "$work/station2.image"
  "$simulator" --station "$station1" --image "$work/station1.image" \
               --station "$station2" --image "$work/station2.image" >"$work/simulator.log" 2>&1 &
  simulator_pid=$!
  for _ in $(seq 100); do
    [ "$(grep -c '^dl205sim: serving' "$work/simulator.log")" -eq 2 ] && break
    kill -0 "$simulator_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ "$(grep -c '^dl205sim: serving' "$work/simulator.log")" -eq 2 ] && break
  cat "$work/simulator.log"
  stop_simulator
done
[ -n "$simulator_pid" ] || fail "the simulator did not start on a loopback address"
cat "$work/simulator.log"

# The host's current folder holds the instance's station file, with the line
# ends of a Windows text file.
mkdir "$work/host"
printf '01=%s\r\n02=%s\r\n' "$station1" "$station2" >"$work/host/$(printf 'ornDAL%02d.int' "$vpi")"

status=0
(cd "$work/host" && timeout 300 wine "$bin/orndal_wine_host.exe" "$vpi" "$station1" "$station2") || status=$?
if [ $status -eq 124 ]; then
  fail "orndal_wine_host.exe did not finish within 300 s"
fi
[ $status -eq 0 ] || fail "orndal_wine_host.exe exited with status $status"

# The host tool, a Win32 console program too, names the HEI library beside the
# driver: ours, with its wire protocol's version.
status=0
timeout 300 wine "$bin/orndal.exe" info 2>&1 | tr -d '\r' >"$work/info.log" || status=$?
cat "$work/info.log"
[ $status -eq 0 ] || fail "orndal.exe info exited with status $status"
grep -qiE '^HEI: +[A-Z]:\\.*\\hei32_2\.dll$' "$work/info.log" || fail "orndal.exe info does not name hei32_2.dll's file"
grep -q "this project's HEI library, wire protocol version [0-9]" "$work/info.log" ||
  fail "orndal.exe info does not show our HEI library's wire protocol version"

# The host tool reads back what the session wrote.
status=0
(cd "$work/host" && timeout 300 wine "$bin/orndal.exe" read 01V02000 --vpi "$vpi") >"$work/tool.log" 2>&1 || status=$?
cat "$work/tool.log"
[ $status -eq 0 ] || fail "orndal.exe read exited with status $status"
grep -qi 'beef' "$work/tool.log" || fail "orndal.exe read did not show V2000 as beef, the value the session wrote"

# The simulator saves its stations' memory when it stops.
stop_simulator
tail -n 2 "$work/simulator.log"
for station in 1 2; do
  if ! diff <(grep -v '^#' "$work/station$station.image") <(grep -v '^#' "$data/station$station.after"); then
    fail "station $station's memory after the session differs from station$station.after (< simulator, > expected)"
  fi
done
echo "PASS: the Win32 session under Wine reached both stations, and their memory holds what it wrote"
