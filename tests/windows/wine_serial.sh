#!/usr/bin/env bash
# Runs the serial commands of the Windows build under Wine on real lines: COM
# ports that a throw-away Wine prefix links to pseudo-terminals
# ($WINEPREFIX/dosdevices/comN -> /dev/pts/M), which pty_lines opens and reads
# back with tcgetattr once orndal_wine_serial.exe has ended.
#   wine_serial.sh PTY_LINES WINDOWS_BIN_DIR
# Everything this script starts (pty_lines, the Wine server of its prefix) it
# stops again.
set -euo pipefail
pty_lines=$(realpath "$1")
bin=$(realpath "$2")

# The table: baud rate, data bits, parity (0 none, 1 odd, 2 even, 3 mark,
# 4 space), stop bits (0 one, 1 one and a half, 2 two), on COM1, COM2, ...;
# then where SerialReconfigure moves the first row's instance, and the
# settings a SerialReconfigure under the same name gives a port opened with
# the first row's. A pseudo-terminal keeps the baud rate, the stop bits and
# the parity kind; Linux holds its data bits at 8 and its parity enable off.
rows=("19200,8,0,0" "9600,7,2,0" "1200,8,1,2" "38400,8,3,1" "2400,7,4,2" "57600,8,0,2")
move="4800,8,1,0"
reopen="300,8,4,2"

fail() {
  echo "FAIL: $*"
  exit 1
}

source "$(dirname "$0")/wine_prefix.sh"
require_wine "the serial commands of the Windows build were"
for file in ORNDAL32.dll TALMEX.dll hei32_2.dll orndal_wine_serial.exe; do
  [ -f "$bin/$file" ] || fail "$bin/$file was not built"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/orndal-wine-serial.XXXXXX")
lines_pid=""

cleanup() {
  if [ -n "$lines_pid" ]; then
    kill "$lines_pid" 2>/dev/null || true
    wait "$lines_pid" 2>/dev/null || true
  fi
  stop_wine_prefix
  rm -rf "$work"
}
trap cleanup EXIT

create_wine_prefix "$work"

# One pseudo-terminal per row and one for each reconfigure, each linked as a
# COM port of the prefix (COM1 to COM9: higher numbers need another name).
count=$((${#rows[@]} + 2))
((count <= 9)) || fail "the table has more lines than COM1 to COM9"
mkfifo "$work/to_lines" "$work/from_lines"
"$pty_lines" "$count" <"$work/to_lines" >"$work/from_lines" &
lines_pid=$!
exec 3>"$work/to_lines" 4<"$work/from_lines"
declare -A port_of_path
arguments=()
for ((i = 0; i < count; ++i)); do
  read -r -t 10 -u 4 path || fail "pty_lines did not open $count pseudo-terminals"
  port="COM$((i + 1))"
  ln -sfn "$path" "$WINEPREFIX/dosdevices/$(echo "$port" | tr 'A-Z' 'a-z')"
  port_of_path[$path]=$port
  if ((i < ${#rows[@]})); then
    arguments+=("$port,${rows[i]}")
  elif ((i == ${#rows[@]})); then
    move_argument="$port,$move"
  else
    reopen_argument="$port,$reopen"
  fi
  echo "$port -> $path"
done

status=0
timeout 300 wine "$bin/orndal_wine_serial.exe" "$move_argument" "$reopen_argument" "${arguments[@]}" \
  >"$work/host.log" 2>&1 || status=$?
cat "$work/host.log"
[ $status -ne 124 ] || fail "orndal_wine_serial.exe did not finish within 300 s"
[ $status -eq 0 ] || fail "orndal_wine_serial.exe exited with status $status"

# What each pseudo-terminal holds, against what the last open applied.
echo report >&3
mismatches=0
for ((i = 0; i < count; ++i)); do
  read -r -t 10 -u 4 path settings || fail "pty_lines did not report"
  port=${port_of_path[$path]}
  expected=$(sed -n "s/^line $port //p" "$work/host.log" | tr -d '\r')
  echo "$port ($path): holds $settings; the driver applied ${expected:-nothing}"
  if [ "$settings" != "$expected" ]; then
    mismatches=$((mismatches + 1))
  fi
done
[ $mismatches -eq 0 ] || fail "$mismatches line(s) hold other settings than the driver applied"
echo "PASS: the serial commands of the Windows build set $count lines under Wine as asked"
