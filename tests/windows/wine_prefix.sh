# Sourced by the Wine tests: a throw-away Wine prefix for one run.
#   require_wine WHAT          fails unless Wine is installed; WHAT names what goes untested
#   create_wine_prefix WORK    a new 32-bit prefix in WORK/prefix, booted once
#   stop_wine_prefix           stops the Wine server of this prefix only
# The caller defines fail().

require_wine() {
  if ! command -v wine >/dev/null || ! command -v wineserver >/dev/null; then
    fail "Wine is not installed (Debian packages wine and wine32:i386; ./run installs them): $1 NOT tested"
  fi
}

create_wine_prefix() {
  export WINEPREFIX=$1/prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
  # Wine's first start in the new prefix: if it fails, Wine does not run here.
  mkdir "$WINEPREFIX"
  echo "wine: creating a prefix in $WINEPREFIX ($(wine --version 2>/dev/null || echo 'version unknown'))"
  if ! timeout 300 wine wineboot --init >"$1/wineboot.log" 2>&1; then
    cat "$1/wineboot.log"
    fail "Wine cannot start on this machine (wineboot in a new prefix failed): nothing was tested under Wine"
  fi
}

stop_wine_prefix() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  fi
}
