#!/usr/bin/env bash
# Reads the export and import tables of the Windows build (objdump -p):
# - ORNDAL32.dll exports VpiMain, undecorated, and nothing else; it imports err
#   from TALMEX.dll, the seven HEI functions from hei32_2.dll, Sleep and the six
#   serial calls from KERNEL32.dll, and nothing outside the system DLLs and the
#   C runtime;
# - TALMEX.dll exports exactly its functions; hei32_2.dll the seven HEI
#   functions and its exports for tools (HEIWireProtocolVersion and the trace
#   hook), which the driver does not import;
# - the host tool and the test host load ORNDAL32.dll with LoadLibrary;
# - no DLL or program needs the compiler's runtime DLLs (libgcc, libstdc++,
#   winpthread): they are linked statically.
#   check_dll_tables.sh BIN_DIR
set -euo pipefail
export LC_ALL=C
bin=$1
objdump=i686-w64-mingw32-objdump
status=0
fail() { echo "FAIL: $*"; status=1; }

# The Windows system DLLs and the C runtime (msvcrt); bcrypt.dll gives orndal.exe
# its cryptographic random source.
system_dlls=" kernel32.dll msvcrt.dll ws2_32.dll advapi32.dll user32.dll ntdll.dll bcrypt.dll "
project_dlls=" talmex.dll hei32_2.dll orndal32.dll "

exports() {  # names in the export table, sorted
  "$objdump" -p "$1" | awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next}
                            on && /^\t\[ *[0-9]+\] / {print $NF; next}
                            on {on = 0}' | sort
}

imports() {  # "dll function" for every imported function
  "$objdump" -p "$1" | awk '/^The Import Tables/ {on = 1; next}
                            /^The Export Tables/ || /^PE File Base Relocations/ {on = 0}
                            on && /^\tDLL Name: / {dll = $3; next}
                            on && dll != "" && /^\t[0-9a-f]+\t/ {print dll, $NF}'
}

imported_dlls() { imports "$1" | awk '{print $1}' | sort -u; }

functions_from() { imports "$1" | awk -v dll="$2" 'tolower($1) == tolower(dll) {print $2}' | sort; }

list() { tr '\n' ' ' | sed 's/ $//'; }

for file in ORNDAL32.dll TALMEX.dll hei32_2.dll orndal_wine_host.exe orndal.exe; do
  [ -f "$bin/$file" ] || { echo "FAIL: $bin/$file was not built"; exit 1; }
done

driver=$bin/ORNDAL32.dll
got=$(exports "$driver" | list)
[ "$got" = "VpiMain" ] || fail "ORNDAL32.dll exports: $got (want exactly VpiMain)"

got=$(functions_from "$driver" TALMEX.dll | list)
[ "$got" = "err" ] || fail "ORNDAL32.dll imports from TALMEX.dll: $got (want err)"

want=$(printf '%s\n' HEIOpen HEIOpenTransport HEIOpenDevice HEICCMRequest HEICloseDevice \
         HEICloseTransport HEIClose | sort | list)
got=$(functions_from "$driver" hei32_2.dll | list)
[ "$got" = "$want" ] || fail "ORNDAL32.dll imports from hei32_2.dll: $got (want $want)"

kernel=$(functions_from "$driver" KERNEL32.dll)
for function in Sleep CreateFileA GetCommState SetCommTimeouts SetCommState SetupComm CloseHandle; do
  grep -qx "$function" <<<"$kernel" || fail "ORNDAL32.dll does not import $function from KERNEL32.dll"
done

for dll in $(imported_dlls "$driver"); do
  name=$(tr '[:upper:]' '[:lower:]' <<<"$dll")
  case "$system_dlls talmex.dll hei32_2.dll " in
    *" $name "*) ;;
    *) fail "ORNDAL32.dll imports from $dll, which is neither a system DLL nor TALMEX.dll or hei32_2.dll" ;;
  esac
done

got=$(exports "$bin/TALMEX.dll" | list)
[ "$got" = "TalmexSetSink err" ] || fail "TALMEX.dll exports: $got (want err and TalmexSetSink)"
hei_tool_functions="HEIWireProtocolVersion HEISetTraceHook"
hei_exports=$(printf '%s\n' $want $hei_tool_functions | sort | list)
got=$(exports "$bin/hei32_2.dll" | list)
[ "$got" = "$hei_exports" ] || fail "hei32_2.dll exports: $got (want $hei_exports)"

# The hosts load the driver at run time, never through their import tables.
for host in orndal.exe orndal_wine_host.exe; do
  if imported_dlls "$bin/$host" | grep -qix ORNDAL32.dll; then
    fail "$host links ORNDAL32.dll instead of loading it"
  fi
  functions_from "$bin/$host" KERNEL32.dll | grep -qE '^LoadLibrary(Ex)?A$' ||
    fail "$host does not import LoadLibraryA or LoadLibraryExA"
done

# Everything the Windows build made: nothing but system DLLs and this build's own.
for file in "$bin"/*.dll "$bin"/*.exe; do
  for dll in $(imported_dlls "$file"); do
    name=$(tr '[:upper:]' '[:lower:]' <<<"$dll")
    case "$system_dlls$project_dlls" in
      *" $name "*) ;;
      *) fail "$(basename "$file") needs $dll" ;;
    esac
  done
done

[ $status -eq 0 ] && echo "ORNDAL32.dll exports VpiMain; imports err, the seven HEI functions, Sleep and the serial calls; no runtime DLLs"
exit $status
