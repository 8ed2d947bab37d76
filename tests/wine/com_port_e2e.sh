#!/usr/bin/env bash
# The Windows end-to-end case: kvxrt-cli.exe under Wine assigns a registered setting to the
# controller's port 1, writes it to the controller and reads it back, through COM9 of the Wine
# prefix, which leads to kvxrt-sim's pseudo-terminal. The same steps run with the Linux
# kvxrt-cli against a fresh kvxrt-sim; the outputs and exit codes must be the same (line ends
# and the port's name aside). Each step is given 60 s.
#
# com_port_e2e.sh WINE_RUN WIN_BIN HOST_BIN SHIM WORK
#   WINE_RUN  runs a Windows program under Wine (build-win/wine-run.sh)
#   WIN_BIN   folder of kvxrt-cli.exe
#   HOST_BIN  folder of the Linux kvxrt-cli and kvxrt-sim
#   SHIM      the built pty_serial_shim.so (see pty_serial_shim.c)
#   WORK      an empty folder for the files of the run
set -euo pipefail
wine_run="$1" win_bin="$2" host_bin="$3" shim="$4" work="$5"
mkdir -p "$work"
prefix="$(sed -n 's/^export WINEPREFIX="\${WINEPREFIX:-\(.*\)}"$/\1/p' "$wine_run")"
prefix="${WINEPREFIX:-$prefix}"
com_link="$prefix/dosdevices/com9"
sim_pid=

stop_sim() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
        sim_pid=
    fi
}
trap stop_sim EXIT

# Starts kvxrt-sim (with the COM9 link for Wine) and sets $device to its pseudo-terminal.
start_sim() {
    local out="$work/$1.sim"
    shift
    "$host_bin/kvxrt-sim" --model KVX-RT80A "$@" >"$out" 2>"$out.err" &
    sim_pid=$!
    local i
    for i in $(seq 100); do
        device="$(head -1 "$out")"
        [ -n "$device" ] && return 0
        sleep 0.1
    done
    echo "kvxrt-sim named no device" >&2
    return 1
}

# run_steps SIDE PORT INI CLI...: the three steps; what each prints and its exit code go to
# $work/SIDE.out.
run_steps() {
    local side="$1" port="$2" ini="$3"
    shift 3
    local setting
    setting="$("$@" --ini "$ini" list | tr -d '\r' | awk -F'\t' '$2 == 0 { print $3; exit }')"
    step() {
        echo "== $*"
        local rc=0
        timeout 60 "${cli[@]}" --ini "$ini" "$@" 2>&1 || rc=$?
        echo "== exit $rc"
    }
    local cli=("$@")
    {
        step assign 1 "$setting"
        step --port "$port" write 1
        step --port "$port" read 1
    } | tr -d '\r' | sed -e "s#$port#PORT#g" >"$work/$side.out"
}

start_sim linux
run_steps linux "$device" "$work/linux.ini" "$host_bin/kvxrt-cli"
stop_sim

mkdir -p "$(dirname "$com_link")"
rm -f "$com_link"
start_sim windows --link "$com_link"
win_ini="Z:$(echo "$work/windows.ini" | tr / '\\')"
LD_PRELOAD="$shim" run_steps windows COM9 "$win_ini" "$wine_run" "$win_bin/kvxrt-cli.exe"
stop_sim

if diff -u "$work/linux.out" "$work/windows.out" >"$work/diff.txt"; then
    echo "End-to-end through Wine: the same output as on Linux:"
    sed 's/^/  /' "$work/windows.out"
else
    echo "End-to-end through Wine: the output differs from Linux ($work/diff.txt):"
    cat "$work/diff.txt"
    exit 1
fi
