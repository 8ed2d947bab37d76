# Shared by the scripts: the Debian packages the project needs, and installing the missing ones.
# shellcheck shell=bash

KVX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

KVX_PACKAGES=(
    cmake ninja-build g++ ccache pkg-config
    qt6-base-dev qt6-serialport-dev qt6-translations-l10n libgl-dev
    libgtest-dev libbenchmark-dev
    fonts-noto-cjk
)

# Installs what is missing from the given package list (all of KVX_PACKAGES when none is given).
kvx_ensure_packages() {
    local wanted=("$@")
    [ ${#wanted[@]} -gt 0 ] || wanted=("${KVX_PACKAGES[@]}")
    local missing=()
    local p
    for p in "${wanted[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}" >&2
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q >&2
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
}

# Configures (once) and builds one preset: kvx_build PRESET [TARGET...]
kvx_build() {
    local preset="$1"
    shift
    local dir
    case "$preset" in
        release) dir="$KVX_ROOT/build" ;;
        ci) dir="$KVX_ROOT/build-test" ;;
        asan) dir="$KVX_ROOT/build-asan" ;;
        *) echo "unknown preset $preset" >&2; return 2 ;;
    esac
    if [ ! -f "$dir/build.ninja" ]; then
        (cd "$KVX_ROOT" && cmake --preset "$preset" >&2)
    fi
    local targets=()
    local t
    for t in "$@"; do targets+=(--target "$t"); done
    cmake --build "$dir" "${targets[@]}" >&2
    KVX_BUILD_DIR="$dir"
}
