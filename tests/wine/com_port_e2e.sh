#!/usr/bin/env bash
# The Windows end-to-end case: kvxrt-cli.exe under Wine works a controller through COM ports of
# the Wine prefix that lead to kvxrt-sim's pseudo-terminals, and prints what the Linux kvxrt-cli
# prints for the same steps against the same simulators (line ends and port names aside):
#   assign 1 SETTING, write 1 --verify, read 1, state, pjtest SETTING PowerOn,
#   detect SILENT PORT (a silent controller on one port, the simulator on the other).
# Each step is given 60 s; the exit codes must match as well. It prints the two outputs side by
# side and how long the read's and the write's exchange with the controller took on each side.
#
# com_port_e2e.sh WINE_RUN WIN_BIN HOST_BIN WORK
#   WINE_RUN  runs a Windows program under Wine (build-win/wine-run.sh)
#   WIN_BIN   folder of kvxrt-cli.exe
#   HOST_BIN  folder of the Linux kvxrt-cli and kvxrt-sim
#   WORK      an empty folder for the files of the run
set -euo pipefail
wine_run="$1" win_bin="$2" host_bin="$3" work="$4"
mkdir -p "$work"
prefix="$(sed -n 's/^export WINEPREFIX="\${WINEPREFIX:-\(.*\)}"$/\1/p' "$wine_run")"
prefix="${WINEPREFIX:-$prefix}"
sim_pids=()

stop_sims() {
    local pid
    for pid in "${sim_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    sim_pids=()
}
trap stop_sims EXIT

# start_sim NAME [LINK] [ARGS...]: starts kvxrt-sim (with LINK, a COM port of the prefix, made a
# link to it) and sets $device to its pseudo-terminal.
start_sim() {
    local name="$1" link="$2"
    local out="$work/$name.sim"
    shift 2
    local args=(--model KVX-RT80A --state "$work/$name.state" "$@")
    if [ -n "$link" ]; then
        mkdir -p "$(dirname "$link")"
        rm -f "$link"
        args+=(--link "$link")
    fi
    "$host_bin/kvxrt-sim" "${args[@]}" >"$out" 2>"$out.err" &
    sim_pids+=($!)
    local i
    for i in $(seq 100); do
        device="$(head -1 "$out")"
        [ -n "$device" ] && return 0
        sleep 0.1
    done
    echo "kvxrt-sim named no device" >&2
    return 1
}

# exchange_ms LOG: milliseconds from the first to the last line of a run's communication log.
exchange_ms() {
    sed -n 's/^\[[0-9/]* \([0-9:.]*\)\].*/\1/p' "$1" | awk -F: '
        { t = ($1 * 3600 + $2 * 60 + $3) * 1000; if (NR == 1) first = t; last = t }
        END { if (NR) printf "%d", last - first }'
}

# run_steps SIDE PORT SILENT INI LOGDIR CLI...: the steps; what each prints and its exit code go
# to $work/SIDE.out. LOGDIR is $work/SIDE-logs as the program names it; the read's and the
# write's exchange times go to $work/SIDE.times.
run_steps() {
    local side="$1" port="$2" silent="$3" ini="$4" logdir="$5"
    shift 5
    local cli=("$@")
    local setting
    setting="$("${cli[@]}" --ini "$ini" list | tr -d '\r' | awk -F'\t' '$2 == 0 { print $3; exit }')"
    mkdir -p "$work/$side-logs"
    step() {
        local name="$1"
        shift
        echo "== $*"
        local rc=0
        timeout 60 "${cli[@]}" --ini "$ini" --log "$logdir$name.log" "$@" 2>&1 || rc=$?
        echo "== exit $rc"
    }
    {
        step assign assign 1 "$setting"
        step verify --port "$port" write 1 --verify
        step write --port "$port" write 1
        step read --port "$port" read 1
        step state --port "$port" state
        step pjtest --port "$port" pjtest "$setting" PowerOn --wait-ms 300
        step detect detect "$silent" "$port"
    } | tr -d '\r' | sed -e "s#$port#PORT#g" -e "s#$silent#SILENT#g" >"$work/$side.out"
    echo "read $(exchange_ms "$work/$side-logs/read.log") ms, write $(exchange_ms "$work/$side-logs/write.log") ms" \
        >"$work/$side.times"
}

start_sim linux-silent "" --silent
silent="$device"
start_sim linux ""
run_steps linux "$device" "$silent" "$work/linux.ini" "$work/linux-logs/" "$host_bin/kvxrt-cli"
stop_sims

start_sim windows-silent "$prefix/dosdevices/com8" --silent
start_sim windows "$prefix/dosdevices/com9"
win_ini="Z:$(echo "$work/windows.ini" | tr / '\\')"
run_steps windows COM9 COM8 "$win_ini" "Z:$(echo "$work/windows-logs/" | tr / '\\')" \
    "$wine_run" "$win_bin/kvxrt-cli.exe"
stop_sims

echo "Exchange of one port (first to last line of the log): Linux: $(cat "$work/linux.times"); Wine: $(cat "$work/windows.times")"
if diff -u "$work/linux.out" "$work/windows.out" >"$work/diff.txt"; then
    echo "End-to-end through Wine: the same output as on Linux (Linux | Windows):"
    diff -y -t -W 150 "$work/linux.out" "$work/windows.out" || true
else
    echo "End-to-end through Wine: the output differs from Linux ($work/diff.txt):"
    cat "$work/diff.txt"
    exit 1
fi
