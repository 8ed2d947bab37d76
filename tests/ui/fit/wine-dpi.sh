#!/usr/bin/env bash
# wine-dpi.sh WINE_RUN PREFIX DPI PROGRAM [ARGS...]: runs the Windows PROGRAM through the build's
# WINE_RUN in the Wine prefix PREFIX, whose display has DPI dots per inch (LogPixels), as Windows'
# display scale 100 % (96), 125 % (120) or 150 % (144) gives them.
set -eu
run=$1
export WINEPREFIX=$2
dpi=$3
shift 3
for key in 'HKCU\Control Panel\Desktop' \
    'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
    "$run" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
done
exec "$run" "$@"
