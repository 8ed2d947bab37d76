#!/usr/bin/env bash
# wine-dpi.sh WINE_RUN PREFIX DPI PROGRAM [ARGS...]: runs the Windows PROGRAM through the build's
# WINE_RUN in the Wine prefix PREFIX, whose display has DPI dots per inch (LogPixels), as Windows'
# display scale 100 % (96), 125 % (120) or 150 % (144) gives them. The Wine server of the prefix
# keeps the display it first saw: it is ended before and after the program.
set -u
run=$1
export WINEPREFIX=$2
dpi=$3
shift 3
stop_wine() {
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
}
stop_wine
# Wine passes no QT_ variable to a Windows program; the prefix's user environment does.
reg="$(mktemp --suffix=.reg)"
trap 'rm -f "$reg"' EXIT
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"LogPixels"=dword:%08x\n\n[HKEY_CURRENT_USER\\Environment]\n"QT_QPA_PLATFORM"="%s"\n' \
    "$dpi" "${QT_QPA_PLATFORM:-}" >"$reg"
"$run" regedit /S "Z:$(echo "$reg" | tr / '\\')" || exit 1
# The display's dots per inch and work area are read when the prefix's desktop starts (a new
# prefix starts it before the values are in).
stop_wine
rc=0
"$run" "$@" || rc=$?
stop_wine
exit $rc
