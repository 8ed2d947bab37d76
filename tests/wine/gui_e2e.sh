#!/usr/bin/env bash
# The Windows GUI against the simulator: kvxrt-setup.exe runs under Wine's X11 driver on an Xvfb
# display of its own, its port (a COM port of the Wine prefix) leads to kvxrt-sim, and xdotool
# works the main window with the keyboard as a user would: Open, read RS-232C-1 (confirmed with
# Enter on はい), then write the setting assigned to it (confirmed). Each result box must be the
# information box (情報), not the error box (エラー); the run's log file must hold the read's and
# the write's exchange, and the simulator the written setting.
#
# gui_e2e.sh WINE_RUN WIN_BIN HOST_BIN WORK
#   WINE_RUN  runs a Windows program under Wine (build-win/wine-run.sh)
#   WIN_BIN   folder of kvxrt-setup.exe
#   HOST_BIN  folder of the Linux kvxrt-cli and kvxrt-sim
#   WORK      an empty folder for the files of the run
set -euo pipefail
wine_run="$1" win_bin="$2" host_bin="$3" work="$4"
mkdir -p "$work"
prefix="$(sed -n 's/^export WINEPREFIX="\${WINEPREFIX:-\(.*\)}"$/\1/p' "$wine_run")"
prefix="${WINEPREFIX:-$prefix}"
com=COM7
link="$prefix/dosdevices/$(echo "$com" | tr '[:upper:]' '[:lower:]')"
pids=()
display=
log_file=
stop_all() {
    local pid
    # The prefix's Wine server keeps the display it first saw: it ends with the run.
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -f "$link"
}
trap stop_all EXIT
fail() {
    echo "GUI through Wine: $*" >&2
    if [ -n "$display" ]; then
        DISPLAY="$display" import -window root "$work/failed.png" 2>/dev/null || true
        echo "  (the screen then: $work/failed.png)" >&2
    fi
    [ -z "$log_file" ] || echo "  (the log: $log_file)" >&2
    exit 1
}

# A display of its own, and a Wine server that starts on it.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
display=":$(cat "$work/display")"
WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true

# The controller, and a settings file with a setting assigned to RS-232C-1.
rm -f "$link"
"$host_bin/kvxrt-sim" --model KVX-RT80A --state "$work/sim-state" --link "$link" \
    >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
pids+=("$sim_pid")
for _ in $(seq 100); do
    [ -L "$link" ] && break
    sleep 0.1
done
[ -L "$link" ] || fail "kvxrt-sim made no $link"
ini="$work/gui.ini"
setting="$("$host_bin/kvxrt-cli" --ini "$ini" list | awk -F'\t' '$2 == 0 { print $3; exit }')"
"$host_bin/kvxrt-cli" --ini "$ini" assign 1 "$setting" >/dev/null
power_on="$("$host_bin/kvxrt-cli" --ini "$ini" show "$setting" | sed -n 's/^Cmd_PowerOn=//p')"

# The program, on Wine's X11 driver; its log files go to the local application data folder.
logs="$prefix/drive_c/users/$(id -un)/AppData/Local/kvxrt-setup/cache/logs"
touch "$work/start-mark"
env -u QT_QPA_PLATFORM DISPLAY="$display" "$wine_run" "$win_bin/kvxrt-setup.exe" --port "$com" \
    --ini "Z:$(echo "$ini" | tr / '\\')" >"$work/app.out" 2>&1 &
pids+=($!)
export DISPLAY="$display"
main="$(timeout 60 xdotool search --sync --onlyvisible --name '^KVX-RT' | head -1)" ||
    fail "the main window did not show"
# The window shows before the program has set its focus; keys that come earlier go elsewhere. The
# program has done so once it stops using the processor: its processor time stays the same for
# three looks 0.2 s apart (up to 30 s).
app_pid="$(pgrep -x kvxrt-setup.exe | head -1)"
cpu_time() {
    awk '{ print $14 + $15 }' "/proc/$app_pid/stat" 2>/dev/null
}
last="$(cpu_time)"
same=0
for _ in $(seq 150); do
    sleep 0.2
    now="$(cpu_time)"
    if [ "$now" = "$last" ]; then
        same=$((same + 1))
        [ $same -lt 3 ] || break
    else
        same=0
    fi
    last="$now"
done

# keys KEY...: typed into the main window.
keys() {
    xdotool windowfocus --sync "$main"
    xdotool key --delay 150 "$@"
}
# box TITLE: the window id of the box with that title, once it shows (up to 20 s).
box() {
    timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -1
}
# press_return ID TITLE: Enter in the box, then waits up to 10 s until the box has gone, so that
# the keys that follow go to the main window.
press_return() {
    xdotool windowfocus --sync "$1" key Return
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name "^$2\$" >/dev/null || return 0
        sleep 0.1
    done
    fail "the box $2 stayed after Enter"
}
# result BOX_TITLE_EXPECTED: the box that ends a sequence: 情報 passes, エラー fails.
result() {
    local id
    for _ in $(seq 300); do
        if id="$(xdotool search --onlyvisible --name '^情報$' | head -1)" && [ -n "$id" ]; then
            press_return "$id" 情報
            return 0
        fi
        if xdotool search --onlyvisible --name '^エラー$' >/dev/null; then
            fail "$1 ended with the error box"
        fi
        sleep 0.1
    done
    fail "$1: no result box within 30 s"
}
# confirm: Enter in the confirmation box (its default button is はい).
confirm() {
    local id
    id="$(box 確認)" || fail "no confirmation box"
    press_return "$id" 確認
}
# wait_log TEXT: waits up to 10 s for TEXT in the run's log file.
wait_log() {
    for _ in $(seq 100); do
        [ -n "$log_file" ] ||
            log_file="$(find "$logs" -name 'kvxrt-setup-*.log' -newer "$work/start-mark" 2>/dev/null | head -1)"
        [ -n "$log_file" ] && grep -qF -- "$1" "$log_file" && return 0
        sleep 0.1
    done
    fail "the log never showed \"$1\""
}

# line_holders: the processes other than the simulator that have the controller's line open, one
# per line. Wine opens the device when the program opens its COM port.
line_holders() {
    local pty
    pty="$(readlink -f "$link")"
    find /proc/[0-9]*/fd -maxdepth 1 -lname "$pty" 2>/dev/null | cut -d/ -f3 | sort -u |
        grep -vx "$sim_pid" || true
}

# Open: the focus starts on the COM port list; Tab to 検索, then to Open. The program opens the
# port while it handles the key, and moves the focus when it next waits for input, before it sees
# the keys that follow: once the line is open, the focus is on the settings tab. Tab to the port
# choice, then to the read button.
holders_before="$(line_holders)"
keys Tab Tab space
opened=
for _ in $(seq 100); do
    if [ "$(line_holders)" != "$holders_before" ]; then
        opened=1
        break
    fi
    sleep 0.1
done
[ -n "$opened" ] || fail "the program did not open $com within 10 s"
keys Tab Tab space
confirm
result "the read"
wait_log "送-> @PJC:1 ?COM"
wait_log "->受 @PJC:1 =COM"
# The focus is back on the read button: Tab to the write button.
keys Tab space
confirm
result "the write"
wait_log "送-> @PJC:1 >PON"
wait_log "->受 @RUN =MOD RUN"
# The simulator saves its state once the write's last command has been answered.
held=
for _ in $(seq 100); do
    if sed -n '/^\[RS-232C-1\]/,/^\[/p' "$work/sim-state" 2>/dev/null | grep -qx "PON=$power_on"; then
        held=1
        break
    fi
    sleep 0.1
done
[ -n "$held" ] || fail "the simulator does not hold the written setting (PON=$power_on)"
echo "GUI through Wine: opened $com, read and wrote RS-232C-1 with the keyboard; both result" \
    "boxes were 情報; the log ($log_file) holds both exchanges; the simulator holds PON=$power_on"
