#!/usr/bin/env bash
# screen-session.sh WIDTHxHEIGHT TASKBAR COMMAND...: runs COMMAND on a virtual X screen of that
# size (Xvfb) under a window manager (openbox) that keeps a strip of TASKBAR pixels free at the
# bottom of the screen, as a taskbar does; the exit code is COMMAND's.
set -u
size=$1
taskbar=$2
shift 2
work="$(mktemp -d)"
server=""
manager=""
cleanup() {
    [ -n "$manager" ] && kill "$manager" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# The X server chooses a display number nobody uses and writes it out.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
server=$!
display=""
for _ in $(seq 1 100); do
    display="$(tr -d '[:space:]' <"$work/display")"
    [ -n "$display" ] && break
    sleep 0.1
done
[ -n "$display" ] || { echo "screen-session: the X server did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
cat >"$work/rc.xml" <<RC
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <margins><top>0</top><bottom>$taskbar</bottom><left>0</left><right>0</right></margins>
  <placement><policy>Smart</policy></placement>
  <theme><name>Clearlooks</name><titleLayout>NLIMC</titleLayout></theme>
</openbox_config>
RC
start_manager() {
    DISPLAY=":$display" openbox --config-file "$work/rc.xml" >>"$work/openbox.log" 2>&1 &
    manager=$!
}
start_manager
starts=1
# The window manager has started once it publishes the work area less the taskbar; a program
# started before that sees the whole screen as its work area. On a busy machine that may take
# over 5 s.
width=${size%x*}
height=${size#*x}
workarea="0, 0, $width, $((height - taskbar))"
# The first desktop's area (openbox publishes one for each of its desktops).
first_area() {
    DISPLAY=":$display" xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/^[^=]*= \([0-9]*, [0-9]*, [0-9]*, [0-9]*\).*/\1/p'
}
seen=""
for _ in $(seq 1 600); do
    seen="$(first_area)"
    [ "$seen" = "$workarea" ] && break
    kill -0 "$server" 2>/dev/null || break
    # A window manager may end when it cannot reach a server that a busy machine is slow to
    # start: it is started again.
    if ! kill -0 "$manager" 2>/dev/null && [ $starts -lt 5 ]; then
        start_manager
        starts=$((starts + 1))
    fi
    sleep 0.1
done
if [ "$seen" != "$workarea" ]; then
    echo "screen-session: the window manager did not publish the work area $workarea (${seen:-nothing}; window manager started $starts times)" >&2
    kill -0 "$server" 2>/dev/null || { echo "screen-session: the X server has ended:" >&2; cat "$work/xvfb.log" >&2; }
    cat "$work/openbox.log" >&2
    exit 1
fi
DISPLAY=":$display" "$@"
