#!/usr/bin/env bash
# screenshots.sh FOLDER COMMAND...: runs the window fit check COMMAND (test_ui_fit, or a runner of
# it such as wine-dpi.sh) on the X display in DISPLAY and saves a picture of the whole screen into
# FOLDER each time the check has placed a window: NN-window.png, in the order the check shows
# them. Inside screen-session.sh it pictures the windows as the user sees them, window manager
# frames and taskbar strip included. The exit code is COMMAND's.
set -u
folder=$(realpath -m "$1")
shift
mkdir -p "$folder"
# The check waits as FOLDER/NN-window.wait (an absolute path serves Wine's programs as well, on the
# drive of their working folder) until the picture is taken and the file gone.
export KVX_FIT_SHOTS=$folder
(
    while :; do
        for wait in "$folder"/*.wait; do
            [ -e "$wait" ] || continue
            import -window root "${wait%.wait}.png"
            rm -f "$wait"
        done
        sleep 0.1
    done
) &
watcher=$!
rc=0
"$@" || rc=$?
kill "$watcher" 2>/dev/null
wait 2>/dev/null
exit $rc
