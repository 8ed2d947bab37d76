# The cross-built Qt for the Windows build: qtbase and qtserialport 6.4.2 for x86_64-w64-mingw32,
# built once into a cache folder outside the work tree and reused afterwards.
# shellcheck shell=bash

KVX_QT_VERSION=6.4.2
KVX_QT_DEBIAN_VERSION=6.4.2+dfsg-10
KVX_QTSERIALPORT_DEBIAN_VERSION=6.4.2-2
# Qt Serial Port 6.4.2 as Qt releases it (tag v6.4.2 of the public qtserialport repository;
# LGPL-3.0, GPL-2.0 or GPL-3.0, as its LICENSES folder says), kept in the repository for a
# package archive that does not serve Debian's qt6-serialport source package.
KVX_QTSERIALPORT_TARBALL="$KVX_ROOT/packaging/windows/qtserialport-everywhere-src-$KVX_QT_VERSION.tar.xz"
KVX_QTSERIALPORT_SHA256=55057973ea7a3de4eefcde242d7c293d534246ab2659904645bba2d92a639cea
KVX_WIN_QT="${KVX_WIN_QT:-${XDG_CACHE_HOME:-$HOME/.cache}/kvxrt-setup/qt-$KVX_QT_VERSION-mingw}"
# Qt Serial Port's Windows backend receives nothing under Wine 8 without this patch (its header
# says why and what else it mends); the cache records the sha256 of the patch its qtserialport
# was built with, and a cache built with another one (or none) builds qtserialport again, not
# qtbase.
KVX_QTSERIALPORT_PATCH="${KVX_QTSERIALPORT_PATCH:-$KVX_ROOT/packaging/windows/qtserialport-$KVX_QT_VERSION-wine-serial.patch}"

# The sha256 of the qtserialport patch.
kvx_qtserialport_patch_sum() {
    sha256sum "$KVX_QTSERIALPORT_PATCH" | cut -d' ' -f1
}

# True when the cached qtserialport was built with the current patch.
kvx_win_qtserialport_current() {
    [ -f "$KVX_WIN_QT/.qtserialport-patch" ] &&
        [ "$(cat "$KVX_WIN_QT/.qtserialport-patch")" = "$(kvx_qtserialport_patch_sum)" ]
}

# Debian 12 packages for the Windows build, its tests under Wine and its installer.
KVX_WIN_PACKAGES=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
    ninja-build cmake dpkg-dev xz-utils
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
    wine wine64 nsis zip unzip googletest xvfb openbox x11-utils xdotool imagemagick patch locales
)

# True when the cached cross Qt is complete: qtbase and qtserialport (.complete) and Qt Test.
kvx_win_qt_present() {
    [ -f "$KVX_WIN_QT/.complete" ] && [ -x "$KVX_WIN_QT/bin/qt-cmake" ] &&
        [ -f "$KVX_WIN_QT/lib/cmake/Qt6Test/Qt6TestConfig.cmake" ]
}

# True when a cached qtbase is there (whatever the state of its qtserialport): the CI entry runs
# the Windows part then, and the part builds what is missing or stale (qtserialport, Qt Test),
# which takes minutes, not the 45 of qtbase.
kvx_win_qtbase_present() {
    [ -x "$KVX_WIN_QT/bin/qt-cmake" ] && { [ -f "$KVX_WIN_QT/.qtbase" ] || [ -f "$KVX_WIN_QT/.complete" ]; }
}

# Qt Test, which the Windows test programs need, from qtbase's source in $2 into $KVX_WIN_QT:
# built as a module of its own against the installed qtbase (the way qtserialport is), so that a
# cache made without it gets it without building qtbase again.
kvx_build_win_qttest() {
    local work="$1" qtbase="$2"
    local host=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
    echo "Cross Qt: building Qt Test" >&2
    mkdir -p "$work/qttestlib"
    printf '%s\n' 'cmake_minimum_required(VERSION 3.16)' \
        "include(\"$qtbase/.cmake.conf\")" \
        'project(QtTestLib VERSION "${QT_REPO_MODULE_VERSION}" LANGUAGES CXX C)' \
        'find_package(Qt6 "${PROJECT_VERSION}" CONFIG REQUIRED COMPONENTS BuildInternals Core)' \
        'qt_build_repo_begin()' \
        "add_subdirectory(\"$qtbase/src/testlib\" testlib)" \
        'qt_build_repo_end()' >"$work/qttestlib/CMakeLists.txt"
    # What qtbase's sync.profile says of Qt Test: where its headers are and its class headers.
    printf '%s\n' "%modules = ( \"QtTest\" => \"$qtbase/src/testlib\" );" \
        '%moduleheaders = ();' '@allmoduleheadersprivate = ();' \
        '%classnames = ( "qtest.h" => "QTest" );' \
        '%deprecatedheaders = ( "QtTest" => { "qtest_global.h" => "QtTest/qttestglobal.h" } );' \
        >"$work/qttestlib/sync.profile"
    "$KVX_WIN_QT/bin/qt-cmake" -S "$work/qttestlib" -B "$work/build-qttestlib" -G Ninja "${host[@]}" \
        -DCMAKE_BUILD_TYPE=Release >"$work/build-qttestlib.log" 2>&1 &&
        cmake --build "$work/build-qttestlib" >>"$work/build-qttestlib.log" 2>&1 &&
        cmake --install "$work/build-qttestlib" >>"$work/build-qttestlib.log" 2>&1 || {
        tail -40 "$work/build-qttestlib.log" >&2
        return 1
    }
}

# The URI of the system's Debian archive, read from its apt sources (deb822 or one-line form).
kvx_debian_archive_uri() {
    local uri
    uri="$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null |
        grep -v -- '-security' | head -1)"
    if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
        uri="$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /:\/\//) { print $i; exit } }' \
            /etc/apt/sources.list)"
    fi
    echo "$uri"
}

# kvx_fetch_debian_source WORK PACKAGE VERSION FOLDER: downloads Debian's source package PACKAGE
# of VERSION into WORK through a private deb-src list (the system's apt configuration is not
# changed; apt checks what it downloads against the archive's signed index) and unpacks it, with
# Debian's own patches, into WORK/FOLDER.
kvx_fetch_debian_source() {
    local work="$1" package="$2" version="$3" folder="$4" uri
    uri="$(kvx_debian_archive_uri)"
    if [ -z "$uri" ]; then
        echo "No Debian archive found in the apt sources; cannot download $package's source." >&2
        return 1
    fi
    local apt="$work/apt"
    mkdir -p "$apt/lists/partial" "$apt/archives/partial"
    echo "deb-src $uri bookworm main" >"$apt/sources.list"
    local opts=(-o "Dir::Etc::sourcelist=$apt/sources.list" -o "Dir::Etc::sourceparts=-"
        -o "Dir::State::Lists=$apt/lists" -o "APT::Get::List-Cleanup=0")
    apt-get "${opts[@]}" update -q >&2 &&
        (cd "$work" && apt-get "${opts[@]}" source -q --download-only "$package=$version" >&2) &&
        (cd "$work" && dpkg-source -x --no-check "${package}_$version.dsc" "$folder" >&2)
}

# Downloads Debian's qt6-base source package and unpacks it into $1/qtbase.
kvx_fetch_qtbase_source() {
    kvx_fetch_debian_source "$1" qt6-base "$KVX_QT_DEBIAN_VERSION" qtbase
}

# Qt Serial Port's source of the same release into $1/qtserialport: Debian's qt6-serialport source
# package, fetched as qtbase's is, or where the archive does not serve it (Debian's mirror here
# answers "404 Not Found" for its .orig.tar.xz, though it serves the .dsc), the release archive
# kept in the repository, checked by its sha256.
kvx_fetch_qtserialport_source() {
    local work="$1"
    rm -rf "$work/qtserialport"
    if kvx_fetch_debian_source "$work" qt6-serialport "$KVX_QTSERIALPORT_DEBIAN_VERSION" \
        qtserialport; then
        return 0
    fi
    rm -rf "$work/qtserialport"
    echo "Cross Qt: no qt6-serialport source package; using $KVX_QTSERIALPORT_TARBALL" >&2
    if ! echo "$KVX_QTSERIALPORT_SHA256  $KVX_QTSERIALPORT_TARBALL" | sha256sum --check --quiet; then
        echo "$KVX_QTSERIALPORT_TARBALL is missing or not the expected file (sha256)." >&2
        return 1
    fi
    mkdir -p "$work/qtserialport"
    tar -C "$work/qtserialport" --strip-components=1 -xf "$KVX_QTSERIALPORT_TARBALL"
}

# Builds the cross Qt into $KVX_WIN_QT in three steps, each skipped when its part is there
# already (so that an interrupted build goes on where it stopped): qtbase (marked by .qtbase),
# qtserialport, and Qt Test; .complete marks qtbase and qtserialport together.
kvx_build_win_qt() {
    if kvx_win_qt_present && kvx_win_qtserialport_current; then
        echo "Cross Qt: reusing $KVX_WIN_QT" >&2
        return 0
    fi
    if [ -f "$KVX_WIN_QT/.complete" ] && ! kvx_win_qtserialport_current; then
        echo "Cross Qt: qtserialport was built without the current $KVX_QTSERIALPORT_PATCH" >&2
        rm -f "$KVX_WIN_QT/.complete"
    fi
    local work="${KVX_WIN_QT}.work"
    local started=$SECONDS
    local host=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
    if [ ! -f "$KVX_WIN_QT/.qtbase" ] && [ ! -f "$KVX_WIN_QT/.complete" ]; then
        rm -rf "$work" "$KVX_WIN_QT"
        mkdir -p "$work"
        echo "Cross Qt: downloading qt6-base $KVX_QT_DEBIAN_VERSION" >&2
        kvx_fetch_qtbase_source "$work"

        # Without OpenGL the Windows platform plugin still compiles its dynamic-GL block (loading
        # opengl32 or ANGLE at run time), which then fails; dynamicgl is an OpenGL feature, so it
        # goes off with it. The tool draws with the raster engine only.
        echo "Cross Qt: configuring qtbase" >&2
        cmake -S "$work/qtbase" -B "$work/build-qtbase" -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$KVX_ROOT/cmake/mingw-w64-x86_64.cmake" "${host[@]}" \
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$KVX_WIN_QT" \
            -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
            -DFEATURE_sql=OFF -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_dbus=OFF \
            -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_testlib=OFF \
            -DFEATURE_xml=OFF -DFEATURE_icu=OFF -DFEATURE_jpeg=OFF -DFEATURE_tabletevent=OFF \
            -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
            -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF \
            >"$work/configure-qtbase.log" 2>&1 || {
            tail -40 "$work/configure-qtbase.log" >&2
            return 1
        }
        echo "Cross Qt: building qtbase (about 40 minutes on 2 cores)" >&2
        cmake --build "$work/build-qtbase" --parallel "$(nproc)" >"$work/build-qtbase.log" 2>&1 || {
            grep -m 20 -B 5 'error' "$work/build-qtbase.log" >&2
            return 1
        }
        cmake --install "$work/build-qtbase" >"$work/install-qtbase.log" 2>&1 || {
            tail -20 "$work/install-qtbase.log" >&2
            return 1
        }
        touch "$KVX_WIN_QT/.qtbase"
    fi

    if [ ! -f "$KVX_WIN_QT/.complete" ]; then
        echo "Cross Qt: building qtserialport" >&2
        mkdir -p "$work"
        local source="$work/qtserialport"
        rm -rf "$work/build-qtserialport"
        kvx_fetch_qtserialport_source "$work" || return 1
        local patch="$KVX_QTSERIALPORT_PATCH"
        echo "Cross Qt: applying $(basename "$patch")" >&2
        patch -d "$source" -p1 --forward --quiet <"$patch" || {
            echo "$patch does not apply to qtserialport $KVX_QT_VERSION." >&2
            return 1
        }
        "$KVX_WIN_QT/bin/qt-cmake" -S "$source" -B "$work/build-qtserialport" -G Ninja \
            "${host[@]}" -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
            >"$work/build-qtserialport.log" 2>&1 &&
            cmake --build "$work/build-qtserialport" >>"$work/build-qtserialport.log" 2>&1 &&
            cmake --install "$work/build-qtserialport" >>"$work/build-qtserialport.log" 2>&1 || {
            tail -40 "$work/build-qtserialport.log" >&2
            return 1
        }
        kvx_qtserialport_patch_sum >"$KVX_WIN_QT/.qtserialport-patch"
        touch "$KVX_WIN_QT/.complete"
    fi

    if [ ! -f "$KVX_WIN_QT/lib/cmake/Qt6Test/Qt6TestConfig.cmake" ]; then
        if [ ! -d "$work/qtbase/src/testlib" ]; then
            rm -rf "$work/qtbase"
            mkdir -p "$work"
            kvx_fetch_qtbase_source "$work"
        fi
        kvx_build_win_qttest "$work" "$work/qtbase" || return 1
    fi
    rm -rf "$work"
    echo "Cross Qt: done in $(((SECONDS - started) / 60)) min, in $KVX_WIN_QT" >&2
}
