# Shared by the scripts: the Debian packages the project needs, installing the missing ones, and
# configuring and building one preset.
# shellcheck shell=bash

KVX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian 12 packages for building, testing and running (one name per word; add new ones here).
KVX_PACKAGES=(
    cmake ninja-build g++ ccache pkg-config
    qt6-base-dev qt6-serialport-dev qt6-translations-l10n libgl-dev
    libgtest-dev libbenchmark-dev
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
        ci) grep -qx 'KVX_WERROR:BOOL=ON' "$cache" ;;
        asan) grep -qx 'KVX_WERROR:BOOL=ON' "$cache" && grep -qx 'KVX_SANITIZE:BOOL=ON' "$cache" ;;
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
        # A cache from another source folder (a moved clone) cannot be reused.
        if [ -f "$dir/CMakeCache.txt" ] &&
            ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$KVX_ROOT" "$dir/CMakeCache.txt"; then
            rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
        fi
        (cd "$KVX_ROOT" && cmake --preset "$preset" >&2)
    fi
    local targets=()
    local t
    for t in "$@"; do targets+=(--target "$t"); done
    cmake --build "$dir" "${targets[@]}" >&2
    # shellcheck disable=SC2034 # read by the scripts that source this file
    KVX_BUILD_DIR="$dir"
}
