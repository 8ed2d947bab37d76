# Shared by the scripts: the Debian packages the project needs, installing the missing ones, and
# configuring and building one preset.
# shellcheck shell=bash

KVX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian 12 packages for building, testing and running (one name per word; add new ones here).
KVX_PACKAGES=(
    cmake ninja-build g++ ccache pkg-config
    qt6-base-dev qt6-serialport-dev qt6-translations-l10n libgl-dev
    libgtest-dev libbenchmark-dev
    clang-14 libclang-rt-14-dev llvm-14
    fonts-noto-cjk
    scdoc desktop-file-utils appstream dpkg-dev man-db
)

# Prints the packages of the arguments that are not installed, one per line.
kvx_missing_packages() {
    local installed
    installed="$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "$@" 2>/dev/null || true)"
    local p
    for p in "$@"; do
        grep -qxF "$p installed" <<<"$installed" || echo "$p"
    done
}

# Installs what is missing from the given package list (all of KVX_PACKAGES when none is given).
# The package lists are refreshed once, and only when something is missing.
kvx_ensure_packages() {
    local wanted=("$@")
    [ ${#wanted[@]} -gt 0 ] || wanted=("${KVX_PACKAGES[@]}")
    local missing
    mapfile -t missing < <(kvx_missing_packages "${wanted[@]}")
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing missing packages: ${missing[*]}" >&2
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "Missing packages (${missing[*]}): run this as root or install sudo." >&2
            return 1
        fi
        sudo=(sudo)
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q >&2
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
}

# The build folder of a preset (see CMakePresets.json).
kvx_preset_dir() {
    case "$1" in
        release) echo "$KVX_ROOT/build" ;;
        ci) echo "$KVX_ROOT/build-test" ;;
        asan) echo "$KVX_ROOT/build-asan" ;;
        fuzz) echo "$KVX_ROOT/build-fuzz" ;;
        *) echo "unknown preset $1" >&2; return 2 ;;
    esac
}

# True when the preset's folder is configured from this source tree with the preset's settings.
kvx_is_configured() {
    local preset="$1" dir="$2"
    local cache="$dir/CMakeCache.txt"
    [ -f "$dir/build.ninja" ] && [ -f "$cache" ] || return 1
    grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$KVX_ROOT" "$cache" || return 1
    case "$preset" in
        ci) grep -qx 'KVX_WERROR:BOOL=ON' "$cache" && grep -qx 'KVX_BUILD_BENCH:BOOL=ON' "$cache" ;;
        asan | fuzz)
            grep -qx 'KVX_WERROR:BOOL=ON' "$cache" && grep -qx 'KVX_SANITIZE:BOOL=ON' "$cache" &&
                grep -qx 'KVX_BUILD_FUZZ:BOOL=ON' "$cache" &&
                grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++-14$' "$cache"
            ;;
        *) return 0 ;;
    esac
}

# Configures when needed and builds one preset: kvx_build PRESET [TARGET...].
# Sets KVX_BUILD_DIR to the build folder.
kvx_build() {
    local preset="$1"
    shift
    local dir
    dir="$(kvx_preset_dir "$preset")" || return 2
    if ! kvx_is_configured "$preset" "$dir"; then
        # A cache from another source folder (a moved clone) or for another compiler cannot be
        # reused; the object files stay, so unchanged sources are not compiled again.
        rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
        (cd "$KVX_ROOT" && cmake --preset "$preset" >&2)
    fi
    local targets=()
    local t
    for t in "$@"; do targets+=(--target "$t"); done
    cmake --build "$dir" "${targets[@]}" >&2
    # shellcheck disable=SC2034 # read by the scripts that source this file
    KVX_BUILD_DIR="$dir"
}

# Runs fuzz targets of a build folder: kvx_run_fuzzers BUILD_DIR SECONDS WORK_DIR [--parallel]
# [TARGET...] (all targets when none is given). Each target starts from its seed inputs in
# fuzz/corpus/<target> plus what WORK_DIR/<target> kept from earlier runs, runs SECONDS seconds
# and prints its executions and coverage; a crash, a leak, a broken invariant or an input that
# takes more than 10 s fails it and leaves the input in WORK_DIR/artifacts/. Returns non-zero
# when any target failed.
kvx_run_fuzzers() {
    local dir="$1" seconds="$2" work="$3"
    shift 3
    local parallel=0
    if [ "${1:-}" = --parallel ]; then
        parallel=1
        shift
    fi
    local targets=("$@")
    [ ${#targets[@]} -gt 0 ] || targets=(link_frames settings_ini cmd_notation sequences)
    mkdir -p "$work/artifacts"
    local options="halt_on_error=1:print_stacktrace=1"
    local symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer
    [ -x "$symbolizer" ] && options="$options:external_symbolizer_path=$symbolizer"
    local t
    for t in "${targets[@]}"; do
        mkdir -p "$work/$t"
        rm -f "$work/$t.rc"
        (
            env "ASAN_OPTIONS=detect_leaks=1:$options" "UBSAN_OPTIONS=$options" \
                "LSAN_OPTIONS=print_suppressions=0:suppressions=$KVX_ROOT/cmake/lsan-suppressions.txt" \
                "$dir/bin/fuzz_$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
                -artifact_prefix="$work/artifacts/$t-" "$work/$t" "$KVX_ROOT/fuzz/corpus/$t" \
                >"$work/$t.log" 2>&1
            echo $? >"$work/$t.rc"
        ) &
        [ $parallel = 1 ] || wait
    done
    wait
    local failed=0
    for t in "${targets[@]}"; do
        local log="$work/$t.log" runs cov
        runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
        cov="$(grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9]+[a-zA-Z]*' "$log" | tail -1 || true)"
        if [ "$(cat "$work/$t.rc")" = 0 ]; then
            printf 'fuzz_%-13s %5s s %10s executions   %s\n' "$t" "$seconds" "$runs" "$cov"
        else
            failed=1
            echo "fuzz_$t FAILED after ${runs:-?} executions ($cov); the end of $log:"
            grep -vE '^(INFO:|#[0-9]+ )' "$log" | tail -40
            find "$work/artifacts" -name "$t-*" -printf '  input kept: %p\n'
        fi
    done
    return $failed
}
